/*
 * Turns a view of a model (camera, control values and a reference to the model file) into lines of
 * text and back, and finds the model a saved file refers to. Line writers and line parsers come in
 * pairs sharing one quoting scheme and one decimal form, so a finite value reads back exactly. The
 * whole-file parser prefixes a line parser's reason with the file name and line number. A saved
 * position holds the version, model and camera lines in that order, then the control lines. Its
 * values become a pose once they are matched by name against a model's controls.
 */
#include "commands/model_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "commands/input_file.h"
#include "draw/c_locale.h"
#include "model/model.h"

const char kModelPositionVersionLine[] = "talven-modeler position 1";

namespace {

namespace fs = std::filesystem;

// The version line without its number, so a position file of another version is still recognised
// and can be reported as such.
const char kVersionPrefix[] = "talven-modeler position ";

// The shortest text that parses back to the same double, independent of the locale: 0.1 gives
// "0.1", 1e22 gives "1e+22". The 64 bytes leave ample room, so the result's error code is not
// looked at.
std::string shortest(double value)
{
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

}  // namespace

// Accepts the word only if all of it is one finite number. On false, *value may already hold a
// parsed prefix ("1.5x7" style input is stopped earlier, but "1.5.2" stores 1.5), so callers must
// ignore it then.
bool parseFiniteDecimal(const std::string& word, double* value)
{
    if (word.empty())
        return false;
    // from_chars would also take "inf" and "nan"; this filter turns them away. '+' is let through
    // for exponents such as "1e+22"; a leading '+' still fails, because from_chars does not accept
    // one.
    for (char c : word)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    auto r = std::from_chars(word.data(), word.data() + word.size(), *value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(*value);
}

namespace {

// stat follows symbolic links, so a link to a regular file counts. Directories, FIFOs and paths
// that cannot be examined give false.
bool regularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path is made absolute before its parent is taken, so a bare "p" yields the current directory
// rather than an empty folder.
std::string folderOf(const std::string& filePath)
{
    return fs::absolute(fs::path(filePath)).lexically_normal().parent_path().string();
}

}  // namespace

// Escapes line breaks as well as quotes, so a name can never split the line it is written on.
// Other bytes, UTF-8 included, pass unchanged; readQuotedName reverses exactly these five escapes.
std::string quotedName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out + "\"";
}

// Reads one quoted name starting at text[at]. On success `at` lands just past the closing quote,
// where the caller goes on; on failure neither `at` nor *name changes.
bool readQuotedName(const std::string& text, std::size_t& at, std::string* name)
{
    if (at >= text.size() || text[at] != '"')
        return false;
    std::string out;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            at = i + 1;
            *name = out;
            return true;
        }
        if (c == '\t' || c == '\n' || c == '\r')
            return false;  // written escaped only
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the name is unterminated.
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return false;
}

// Records both ways to the model, so that the pair can move together or the file can move alone.
// For model /a/models/m and file /a/poses/p, the relative path is "../models/m". With no file path
// it stays empty.
ModelReference referenceTo(const std::string& modelPath, const std::string& filePath)
{
    ModelReference r;
    fs::path model = fs::absolute(fs::path(modelPath)).lexically_normal();
    r.absolute = model.string();
    if (!filePath.empty())
        r.relative = model.lexically_relative(fs::path(folderOf(filePath))).string();
    return r;
}

// Tries the path relative to the file's own folder first, so a copied folder uses its own model
// even while the old one still exists. Returns an empty string, with *why set if given, when
// neither is a regular file.
std::string resolveReference(const ModelReference& reference, const std::string& filePath, std::string* why)
{
    if (!reference.relative.empty()) {
        std::string beside = (fs::path(folderOf(filePath)) / reference.relative).lexically_normal().string();
        if (regularFile(beside))
            return beside;
    }
    if (regularFile(reference.absolute))
        return reference.absolute;
    if (why)
        *why = "its model " + (reference.relative.empty() ? reference.absolute : reference.relative) +
               " is not found (neither beside the file nor at " + reference.absolute + ")";
    return "";
}

std::string modelLine(const ModelReference& reference)
{
    return "model " + quotedName(reference.relative) + " " + quotedName(reference.absolute);
}

bool parseModelLine(const std::string& line, ModelReference* reference, std::string* why)
{
    std::size_t at = 6;
    ModelReference r;
    // The order of the tests matters, since each read moves `at`. In 'model "a" "/m"' it goes from
    // 6 to 9, the space; ++at makes it 10, and the second name ends at 14, the line's length.
    // Anything after that fails the last test.
    if (line.compare(0, 6, "model ") != 0 || !readQuotedName(line, at, &r.relative) || at >= line.size() ||
        line[at] != ' ' || !readQuotedName(line, ++at, &r.absolute) || at != line.size()) {
        *why = "the model line 'model \"RELATIVE\" \"ABSOLUTE\"' expected";
        return false;
    }
    if (r.absolute.empty() || r.absolute[0] != '/') {
        *why = "the model's second path must be absolute";
        return false;
    }
    *reference = r;
    return true;
}

std::string cameraLine(const float camera[7])
{
    std::string line = "camera";
    for (int i = 0; i < 7; ++i) {
        char text[32];
        // Formatted as float, 0.1f is written "0.1"; widened to double first it would become
        // "0.10000000149011612".
        auto r = std::to_chars(text, text + sizeof text, camera[i]);  // shortest exact float
        line += " " + std::string(text, r.ptr);
    }
    return line;
}

bool parseCameraLine(const std::string& line, float camera[7], std::string* why)
{
    std::vector<std::string> words;
    // Splits at single spaces, so a doubled or trailing space produces an empty word and the line
    // is refused.
    for (std::size_t at = 0;;) {
        std::size_t space = line.find(' ', at);
        words.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    bool ok = words.size() == 8 && words[0] == "camera";
    float read[7];
    for (int i = 0; ok && i < 7; ++i) {
        const std::string& w = words[static_cast<std::size_t>(i) + 1];
        double check = 0;
        // Read as a float: the shortest text the writer made names it exactly.
        auto r = std::from_chars(w.data(), w.data() + w.size(), read[i]);
        // The double check applies the shared number grammar; the float result must pass as well.
        // "1e39" is finite as a double but out of range for a float, and is refused here.
        ok = parseFiniteDecimal(w, &check) && r.ec == std::errc() && r.ptr == w.data() + w.size() && std::isfinite(read[i]);
    }
    if (!ok) {
        *why = "the camera line 'camera' and seven finite numbers expected";
        return false;
    }
    // Copied only after all seven are good, so a bad line leaves the caller's camera untouched.
    std::copy(read, read + 7, camera);
    return true;
}

std::string controlLine(const std::string& name, double value)
{
    return "control " + quotedName(name) + " " + shortest(value);
}

// *name is set before the value is checked, so it can be changed even when the result is false.
bool parseControlLine(const std::string& line, std::string* name, double* value, std::string* why)
{
    std::size_t at = 8;
    if (line.compare(0, 8, "control ") != 0 || !readQuotedName(line, at, name) || at >= line.size() ||
        line[at] != ' ') {
        *why = "a control line 'control \"NAME\" VALUE' expected";
        return false;
    }
    std::string word = line.substr(at + 1);
    if (!parseFiniteDecimal(word, value)) {
        *why = "the value of control " + quotedName(*name) + " must be a finite number, not '" + word + "'";
        return false;
    }
    return true;
}

// Begins with the model's start values and overwrites those the file names, so unnamed controls
// keep their start. A name the model lacks is not an error: it is skipped, with a note if the
// caller wants notes.
Pose NamedPose::applyTo(const std::vector<ModelControl>& controls, const std::string& file,
                        std::vector<std::string>* notes) const
{
    Pose pose;
    std::copy(camera, camera + 7, pose.camera);
    for (const ModelControl& c : controls)
        pose.controls.push_back(c.start);
    for (const Value& v : values) {
        std::size_t i = 0;
        while (i < controls.size() && controls[i].name != v.name)
            ++i;
        if (i < controls.size())
            pose.controls[i] = v.value;
        else if (notes)
            notes->push_back(file + (v.line > 0 ? ": line " + std::to_string(v.line) : std::string()) +
                             ": no control is named " + quotedName(v.name) + " in the model; skipped");
    }
    return pose;
}

void writeModelPoseLines(std::FILE* out, const Pose& pose, const std::vector<ModelControl>& controls)
{
    std::fprintf(out, "%s\n", cameraLine(pose.camera).c_str());
    for (std::size_t i = 0; i < controls.size() && i < pose.controls.size(); ++i)
        std::fprintf(out, "%s\n", controlLine(controls[i].name, pose.controls[i]).c_str());
}

void writeModelPositionText(std::FILE* out, const Pose& pose, const std::vector<ModelControl>& controls,
                            const ModelReference& model)
{
    std::fprintf(out, "%s\n%s\n", kModelPositionVersionLine, modelLine(model).c_str());
    writeModelPoseLines(out, pose, controls);
}

// A start shorter than the prefix matches as far as it goes, so "tal" is true, while an empty one
// is false. Any version number matches, leaving parseModelPositionText to refuse unknown ones.
bool isModelPositionText(const std::string& start)
{
    std::size_t n = std::min(start.size(), sizeof kVersionPrefix - 1);
    return n > 0 && start.compare(0, n, kVersionPrefix, n) == 0;
}

// *model and *pose are assigned only when the whole text is good. Every line must end in a
// newline, and a blank line at the end is refused as a bad control line.
bool parseModelPositionText(const std::string& text, const std::string& name, ModelReference* model,
                            NamedPose* pose, std::string* why)
{
    std::size_t at = 0;
    int number = 0;
    std::string line;
    auto fail = [&](const std::string& what) {
        *why = name + ": line " + std::to_string(number) + ": " + what;
        return false;
    };
    // The next whole line; false at the end (then ended) or on a bad one.
    bool ended = false;
    auto next = [&]() {
        ended = at >= text.size();
        if (ended)
            return false;
        ++number;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return fail("the line does not end (the file is cut short)");
        line = text.substr(at, end - at);
        at = end + 1;
        if (line.find('\0') != std::string::npos)
            return fail("the line holds a NUL byte");
        if (!line.empty() && line.back() == '\r')
            return fail("the line ends in a carriage return");
        return true;
    };
    auto expect = [&](const std::string& what) {
        if (next())
            return true;
        if (ended) {
            ++number;
            fail("the file ends where " + what + " is expected");
        }
        return false;
    };

    if (!expect("the version line"))
        return false;
    if (line != kModelPositionVersionLine) {
        if (line.compare(0, sizeof kVersionPrefix - 1, kVersionPrefix) == 0)
            return fail("version '" + line.substr(sizeof kVersionPrefix - 1) + "' is not known (1 is)");
        return fail(std::string("not a position file (\"") + kModelPositionVersionLine + "\" expected)");
    }
    std::string what;
    ModelReference reference;
    // fail always returns false, so `parse || fail(what)` passes a good line and reports a bad
    // one.
    if (!expect("the model line") || !(parseModelLine(line, &reference, &what) || fail(what)))
        return false;
    NamedPose read;
    if (!expect("the camera line") || !(parseCameraLine(line, read.camera, &what) || fail(what)))
        return false;
    std::set<std::string> seen;
    while (next()) {
        NamedPose::Value v;
        if (!parseControlLine(line, &v.name, &v.value, &what))
            return fail(what);
        if (!seen.insert(v.name).second)
            return fail("control " + quotedName(v.name) + " is given twice");
        v.line = number;
        read.values.push_back(v);
    }
    // The loop stops both at the end and on a bad line; in the second case next() has already set
    // the reason.
    if (!ended)
        return false;
    *model = reference;
    *pose = read;
    return true;
}

// The limit is in bytes, and a file of exactly that size is accepted. On failure *text keeps what
// was read so far; the stream is left open for the caller.
bool readWholeStream(std::FILE* in, const std::string& name, std::size_t limit, std::string* text,
                     std::string* cause)
{
    char buffer[65536];
    std::size_t n;
    text->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text->append(buffer, n);
        if (text->size() > limit) {
            *cause = name + ": the file is larger than " + std::to_string(limit >> 20) + " MB";
            return false;
        }
    }
    // fread returns 0 both at the end and on an error, so the two are told apart here.
    if (std::ferror(in)) {
        *cause = name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// True with an empty *model means that the file names no model or is left for its reader to judge;
// false means that it names one that cannot be used, or that it could not be opened.
bool modelOfFile(const std::string& path, std::string* model, std::string* cause)
{
    model->clear();
    std::string why;
    // Only a regular file is looked into first: a FIFO's bytes are its
    // reader's, and its reader says what is wrong with any other.
    if (!regularFile(path))
        return true;
    std::FILE* in = openInputFile(path.c_str(), &why, nullptr, true);
    if (!in) {
        *cause = "cannot open " + path + ": " + why;
        return false;
    }
    // The first two lines, at most: the version line and the model line.
    std::string head;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    int c, lines = 0;
    while (lines < 2 && head.size() < 1 << 16 && (c = std::getc(in)) != EOF) {
        head += static_cast<char>(c);
        if (c == '\n')
            ++lines;
    }
    std::fclose(in);
    std::size_t first = head.find('\n');
    std::string version = head.substr(0, first);
    bool position = version == kModelPositionVersionLine;
    if (!position && version != "talven-modeler animation 1")
        return true;  // the built-in model's (or not readable: its reader says why)
    std::string second = first == std::string::npos ? "" : head.substr(first + 1);
    if (second.empty() || second.back() != '\n' || second.compare(0, 6, "model ") != 0) {
        if (position) {
            *cause = path + ": line 2: the model line 'model \"RELATIVE\" \"ABSOLUTE\"' expected";
            return false;
        }
        return true;  // an animation of the built-in model
    }
    second.pop_back();
    ModelReference reference;
    if (!parseModelLine(second, &reference, &why)) {
        *cause = path + ": line 2: " + why;
        return false;
    }
    *model = resolveReference(reference, path, &why);
    if (model->empty()) {
        *cause = path + ": " + why;
        return false;
    }
    return true;
}
