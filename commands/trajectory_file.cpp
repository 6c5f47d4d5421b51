/*
 * Reads comma-separated joint logs into an animation and writes the same kind of text back. A read
 * loads the whole input, lets CsvReader split it into records, ties each header column to a joint
 * and turns each row into one key. Keys gather in a local Animation that replaces the caller's
 * only after the last row has passed. The text holds radians where the model's controls hold
 * degrees, so both directions convert, and the writer picks digits that survive the way back.
 */
#include "commands/trajectory_file.h"

#include <charconv>
#include <cmath>
#include <set>

#include "commands/input_file.h"
#include "commands/model_files.h"
#include "model/animation.h"
#include "model/model.h"

namespace {

constexpr double kDegree = M_PI / 180;

// Without a precision, std::to_chars gives the fewest digits that read back as the same double:
// 0.1 becomes "0.1". No double needs 64 characters, so the error code is not looked at.
std::string shortest(double value)
{
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// Any type but Prismatic counts as an angle, so a type added to ModelJoint is converted to degrees
// too unless it is excluded here.
bool isAngle(const ModelJoint& j)
{
    return j.type != ModelJoint::Type::Prismatic;
}

// A joint's value in its control's units (degrees for an angle).
double controlValue(const ModelJoint& j, double value)
{
    return isAngle(j) ? value / kDegree : value;
}

// The text of a joint's value that reads back as exactly the control's
// value: the nearest radians, or a neighbour when the division rounds the
// other way.
std::string jointText(const ModelJoint& j, double control)
{
    if (!isAngle(j))
        return shortest(control);
    // The first round tests the plain product twice; the next three test neighbours one, two and
    // three representable steps away on both sides.
    double up = control * kDegree, down = up;
    for (int step = 0; step < 4; ++step) {
        if (controlValue(j, up) == control)
            return shortest(up);
        if (controlValue(j, down) == control)
            return shortest(down);
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
    }
    // No candidate gave the control back exactly, so the nearest radians are written and may
    // differ in the last digits.
    return shortest(control * kDegree);
}

// A CSV field as written: quoted when it would not read back bare.
std::string field(const std::string& text)
{
    // The empty test comes first because front() and back() need a character. Blanks at the ends
    // need quotes since CsvReader trims bare fields.
    bool quote = text.empty() || text.find_first_of(",\"\r\n\t") != std::string::npos || text.front() == ' ' ||
                 text.back() == ' ';
    if (!quote)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A field as a message shows it: in single quotes, on one line.
std::string shown(const std::string& field)
{
    // Relies on quotedName putting exactly one mark at each end; those two are cut off and
    // replaced.
    std::string q = quotedName(field);
    return "'" + q.substr(1, q.size() - 2) + "'";
}

// Reads the text's records one by one, as RFC 4180 has them.
class CsvReader {
public:
    CsvReader(const std::string& text, const std::string& name) : text(text), name(name) {}

    // The next record's fields; false at the end or (why set) on a bad one.
    bool next(std::vector<std::string>& fields, std::vector<bool>& quoted)
    {
        fields.clear();
        quoted.clear();
        // Only here, between two records, is the end of the text a normal end; failed then stays
        // false.
        if (at >= text.size())
            return false;
        line = ++lineNumber;
        std::string current;
        bool inQuotes = false, wasQuoted = false, afterQuote = false;
        for (;;) {
            if (at >= text.size()) {
                if (inQuotes)
                    return fail("a quoted field does not end");
                // A last row without a line break is refused, because a number cut from 0.55 to
                // 0.5 would otherwise pass as a valid value.
                return fail("the line does not end (the file is cut short)");
            }
            char c = text[at++];
            if (c == '\0')
                return fail("the line holds a NUL byte");
            if (inQuotes) {
                if (c == '"') {
                    // Looks one character ahead: a doubled quote stands for one quote and the
                    // field goes on, a single one closes it.
                    if (at < text.size() && text[at] == '"') {
                        current += '"';
                        ++at;
                    } else {
                        inQuotes = false;
                        afterQuote = true;
                    }
                } else {
                    if (c == '\n')
                        ++lineNumber;
                    current += c;
                }
                continue;
            }
            if (c == '\r' && at < text.size() && text[at] == '\n')
                continue;  // CR LF ends a line as LF does
            if (c == ',' || c == '\n') {
                // Quoted text keeps its blanks. An empty line is not skipped: it comes out as a
                // record with one empty field.
                fields.push_back(wasQuoted ? current : trimmed(current));
                quoted.push_back(wasQuoted);
                current.clear();
                wasQuoted = afterQuote = false;
                if (c == '\n')
                    return true;
                continue;
            }
            if (afterQuote) {
                if (c == ' ' || c == '\t')
                    continue;
                return fail("text after a quoted field's closing quote");
            }
            // Only blanks may stand before an opening quote, and they are dropped.
            if (c == '"' && trimmed(current).empty()) {
                inQuotes = wasQuoted = true;
                current.clear();
                continue;
            }
            if (c == '"')
                return fail("a quote inside a field that is not quoted");
            current += c;
        }
    }

    // Returns false so that next() can return it directly; failed is what tells a bad record from
    // the end of the text.
    bool fail(const std::string& what)
    {
        why = name + ": line " + std::to_string(line) + ": " + what;
        failed = true;
        return false;
    }

    int line = 0;  // where the record read last starts
    bool failed = false;
    std::string why;

private:
    static std::string trimmed(const std::string& s)
    {
        std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }

    // Both are references, so the caller's strings must outlive the reader.
    const std::string& text;
    const std::string& name;
    std::size_t at = 0;
    int lineNumber = 0;
};

}  // namespace

bool parseTrajectoryText(const std::string& text, const std::string& name, const Model& model, const Pose& base,
                         Animation& animation, std::string* cause)
{
    auto failWith = [cause](const std::string& why) {
        if (cause)
            *cause = why;
        return false;
    };
    if (text.empty())
        return failWith(name + ": the file is empty");
    CsvReader csv(text, name);
    std::vector<std::string> fields;
    std::vector<bool> quoted;
    if (!csv.next(fields, quoted))
        return failWith(csv.why);
    if (fields.empty() || fields[0] != "time")
        return failWith(name + ": line 1: the header must start with the column \"time\"");

    // Per column after time: the joint it sets.
    const std::vector<ModelJoint>& joints = model.joints();
    // Entry i belongs to field i + 1. The pointers lead into the model's own joint list, which
    // must not change during the read.
    std::vector<const ModelJoint*> columns;
    std::set<std::string> seen;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const ModelJoint* found = nullptr;
        for (const ModelJoint& j : joints)
            if (j.name == fields[i] && j.control >= 0)
                found = &j;
        if (!found)
            return failWith(name + ": line 1: column " + std::to_string(i + 1) + " " + quotedName(fields[i]) +
                            " names no moving joint of the model");
        if (!seen.insert(fields[i]).second)
            return failWith(name + ": line 1: the joint " + quotedName(fields[i]) + " has two columns");
        columns.push_back(found);
    }

    Animation read;
    read.setFps(animation.fps());
    double first = 0, last = 0;
    while (csv.next(fields, quoted)) {
        std::string at = name + ": line " + std::to_string(csv.line) + ": ";
        if (fields.size() < columns.size() + 1)
            return failWith(at + "the row has " + std::to_string(fields.size()) + " of the " +
                            std::to_string(columns.size() + 1) + " fields of the header");
        if (fields.size() > columns.size() + 1)
            return failWith(at + "the row has more fields than the header");
        double t = 0;
        if (!parseFiniteDecimal(fields[0], &t))
            return failWith(at + "the time " + shown(fields[0]) + " is not a finite number");
        if (read.empty())
            first = t;
        else if (!(t - last > Animation::kTimeTolerance))
            return failWith(at + "the time " + fields[0] + " does not come after the row before's, " + shortest(last));
        // Tested before the key is stored, so one far-off time cannot make an oversized animation.
        // At 25 frames a second, a row 10 seconds after the first counts as 250 frames.
        if ((t - first) * read.fps() > static_cast<double>(kMaxAnimationFrames))
            return failWith(at + "the time " + fields[0] + " makes more than " + std::to_string(kMaxAnimationFrames) +
                            " frames at " + shortest(read.fps()) + " per second");
        last = t;
        Key key;
        // The first row lands at 0: rows at 5.0 and 5.1 give keys at 0 and 0.1.
        key.time = t - first;
        key.mode = Interpolation::Linear;
        key.state = base;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            double v = 0;
            if (!parseFiniteDecimal(fields[i + 1], &v))
                return failWith(at + "the value " + shown(fields[i + 1]) + " of " + quotedName(columns[i]->name) +
                                " is not a finite number");
            // Matching took only joints with a control of 0 or more, so the cast keeps the value.
            // An index past base's list is skipped and the list keeps its size.
            std::size_t control = static_cast<std::size_t>(columns[i]->control);
            if (control < key.state.controls.size())
                key.state.controls[control] = controlValue(*columns[i], v);
        }
        read.putKey(key);
    }
    // Has to come before the test for no rows, or a file whose first row is bad would be reported
    // as having none.
    if (csv.failed)
        return failWith(csv.why);
    if (read.empty())
        return failWith(name + ": the file has a header and no row");
    animation = read;
    return true;
}

bool readTrajectoryStream(std::FILE* in, const std::string& name, const Model& model, const Pose& base,
                          Animation& animation, std::string* cause)
{
    std::string text, why;
    if (!readWholeStream(in, name, kMaxModelFileBytes, &text, &why)) {
        if (cause)
            *cause = why;
        return false;
    }
    return parseTrajectoryText(text, name, model, base, animation, cause);
}

bool readTrajectoryFile(const char* path, const Model& model, const Pose& base, Animation& animation,
                        std::string* cause, bool waitForWriter)
{
    std::string why;
    std::FILE* in = openInputFile(path, &why, nullptr, waitForWriter);
    if (!in) {
        if (cause)
            *cause = std::string("cannot open ") + path + ": " + why;
        return false;
    }
    // The string made from path lives until this call returns, which is long enough for the reader
    // that refers to it.
    bool ok = readTrajectoryStream(in, path, model, base, animation, cause);
    std::fclose(in);
    return ok;
}

std::string trajectoryHeader(const Model& model)
{
    std::string line = "time";
    for (const ModelJoint& j : model.joints())
        if (j.control >= 0)
            line += "," + field(j.name);
    return line + "\n";
}

// Walks the joints in the same order and with the same filter as trajectoryHeader, so fields and
// columns line up. A control missing from the list is written as 0 to keep the count.
std::string trajectoryRow(const Model& model, double seconds, const std::vector<double>& controls)
{
    std::string line = shortest(seconds);
    for (const ModelJoint& j : model.joints()) {
        if (j.control < 0)
            continue;
        std::size_t i = static_cast<std::size_t>(j.control);
        line += "," + jointText(j, i < controls.size() ? controls[i] : 0);
    }
    return line + "\n";
}
