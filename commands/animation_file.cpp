/*
 * Turns an animation into lines of text and reads such text back, checking it line by line.
 * Writing goes from writeAnimationFile through writeAnimationStream: version, an optional model
 * line, the frame rate, then the keys. Reading goes from readAnimationFile to readAnimationStream,
 * which gathers the whole input in memory under a size limit and hands it to a Reader. With a
 * loaded model, controls are stored by name and fitted to the model shown at the time of reading,
 * so that model must be in place first. A failed read leaves the caller's animation as it was.
 */
#include "commands/animation_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "commands/input_file.h"
#include "commands/model_files.h"
#include "commands/position_file.h"
#include "draw/c_locale.h"
#include "draw/message_line.h"
#include "draw/output_file.h"
#include "model/animation.h"
#include "model/control_table.h"
#include "model/model.h"
#include "view/orbit_camera.h"

namespace {

const char kVersionLine[] = "talven-modeler animation 1";
const char kVersionPrefix[] = "talven-modeler animation ";
// Longer than any line the writer makes; a longer one is not read.
const std::size_t kMaxLine = 1024;

// The shortest text that reads back to the same double.
std::string shortest(double value)
{
    // The longest shortest form of a double, such as -2.2250738585072014e-308, takes 24
    // characters, so to_chars cannot run out of room and its error code needs no test.
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// The shortest text that reads back (as a float) to the same float.
std::string shortest(float value)
{
    // The float overload matters: 0.1f gives "0.1" here, but widened to double it would give
    // "0.10000000149011612".
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// Splits at every single space, so two spaces in a row give an empty word and an empty line gives
// one empty word. The callers' word counts rely on this: "fps  24" with two spaces makes three
// words and is refused.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> list;
    std::size_t start = 0;
    for (;;) {
        std::size_t space = line.find(' ', start);
        list.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return list;
        start = space + 1;
    }
}

// A whole word in decimal notation, finite: no "nan", "inf", hex or spaces.
bool decimalText(const std::string& word)
{
    if (word.empty())
        return false;
    // Filters characters and not grammar: "1e5" passes, but so does "--", which the number parser
    // behind it then refuses.
    for (char c : word)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    return true;
}

bool readDouble(const std::string& word, double& value)
{
    if (!decimalText(word))
        return false;
    // from_chars reports an out-of-range number through ec and takes no leading plus sign, so "+1"
    // fails here though readFloat accepts it. The ptr test refuses leftovers, as in "1.5.2".
    auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(value);
}

// As a position file's numbers are read: a float, in the C locale.
bool readFloat(const std::string& word, float& value)
{
    if (!decimalText(word))
        return false;
    char* end = nullptr;
    // strtof_l turns an overflow such as 1e99 into infinity, which isfinite refuses; the end test
    // refuses a word read in part.
    value = strtof_l(word.c_str(), &end, cNumericLocale());
    return end == word.c_str() + word.size() && std::isfinite(value);
}

// A parser for one use, with one current line: next() puts it in line, and the read methods that
// take a key expect its first line to be there already. It keeps references to text and name, so
// the caller's strings must outlive it.
class Reader {
public:
    Reader(const std::string& text, const std::string& name, KeyNumbers numbers, double runFps)
        : text(text), name(name), numbers(numbers), runFps(runFps)
    {
    }

    bool read(Animation& result, std::string* cause)
    {
        bool ok = readAll();
        if (!ok && cause)
            *cause = why;
        // The result is assigned after the whole text has passed, so a bad last line cannot leave
        // half an animation behind.
        if (ok)
            result = std::move(animation);
        return ok;
    }

private:
    // Returns false in every case, so that callers can write "return fail(...)"; the message names
    // the line counted last.
    bool fail(const std::string& what)
    {
        why = name + ": line " + std::to_string(number) + ": " + what;
        return false;
    }

    // The next line into line; false at the end of the text or, with the
    // cause set, on a line that cannot be whole.
    bool next(bool& failed)
    {
        failed = false;
        if (at >= text.size())
            return false;
        // Counted before the checks, so that a message about a bad line carries that line's own
        // number.
        ++number;
        std::size_t end = text.find('\n', at);
        // The last line needs its newline too: without this, "fps 120" cut to "fps 12" would read
        // as a valid rate.
        if (end == std::string::npos) {
            failed = true;
            return fail("the line does not end (the file is cut short)");
        }
        line = text.substr(at, end - at);
        at = end + 1;
        const char* wrong = line.size() > kMaxLine                          ? "the line is too long"
                            : !line.empty() && line.back() == '\r'           ? "the line ends in a carriage return"
                            : line.find('\0') != std::string::npos ? "the line holds a NUL byte"
                                                                           : nullptr;
        if (wrong) {
            failed = true;
            return fail(wrong);
        }
        return true;
    }

    // The next line, which must be there: what names what the file lacks.
    bool expect(const std::string& what)
    {
        bool failed = false;
        if (next(failed))
            return true;
        if (!failed) {
            ++number;
            fail("the file ends where " + what + " is expected");
        }
        return false;
    }

    bool readAll()
    {
        if (text.empty()) {
            why = name + ": the file is empty";
            return false;
        }
        if (!expect("the version line"))
            return false;
        // The whole line must match; the prefix test below just picks a clearer message, so
        // "talven-modeler animation 2" is called an unknown version and not a foreign file.
        if (line != kVersionLine) {
            if (line.compare(0, sizeof kVersionPrefix - 1, kVersionPrefix) == 0)
                return fail("version '" + line.substr(sizeof kVersionPrefix - 1) + "' is not known (1 is)");
            return fail(std::string("not an animation file (\"") + kVersionLine + "\" expected)");
        }
        if (!expect("the frame rate line \"fps RATE\""))
            return false;
        if (line.compare(0, 6, "model ") == 0) {
            // A loaded model's keys, by control name.
            ModelReference reference;
            std::string what;
            if (!parseModelLine(line, &reference, &what))
                return fail(what);
            named = true;
            if (!expect("the frame rate line \"fps RATE\""))
                return false;
        }
        std::vector<std::string> w = words(line);
        double fps = 0;
        if (w.size() != 2 || w[0] != "fps")
            return fail("the frame rate line \"fps RATE\" expected");
        // setFps is reached once the word has parsed, and its result decides whether the rate is
        // in range.
        if (!readDouble(w[1], fps) || !animation.setFps(fps))
            return fail("the frame rate must be a number above 0 and at most " + shortest(Animation::kMaxFps) +
                        ", not '" + w[1] + "'");

        if (!expect("the first key line \"key TIME MODE\""))
            return false;
        // Each round starts with a key line in line, so at least one key is required. When next()
        // gives no line, failed tells a clean end (true is returned) from a broken line.
        for (;;) {
            if (!readKey())
                return false;
            bool failed = false;
            if (!next(failed))
                return !failed;
        }
    }

    // A key: its line (in line already), then the 35 lines of its pose.
    bool readKey()
    {
        std::vector<std::string> w = words(line);
        if (w.size() != 3 || w[0] != "key") {
            // After the first key, a surplus line, such as one control too many, ends up here and
            // gets its own message.
            if (!animation.empty())
                return fail("text after the last key (a key line \"key TIME MODE\" or the end of the file expected)");
            return fail("a key line \"key TIME MODE\" expected");
        }
        Key key;
        if (!readDouble(w[1], key.time) || key.time < 0)
            return fail("the key's time must be a finite number of seconds, 0 or more, not '" + w[1] + "'");
        // Keys must rise in time by at least kTimeTolerance; duration() stands for the time of the
        // last key read.
        if (!animation.empty() && !(key.time - animation.duration() >= Animation::kTimeTolerance))
            return fail("the key's time " + w[1] + " does not come after the previous key's, " +
                        shortest(animation.duration()));
        // A positive runFps replaces the file's rate for the limit, since the frame count depends
        // on it: a key at 100 s means 2400 frames at 24 fps but 6000 at 60.
        const double rate = runFps > 0 ? runFps : animation.fps();
        if (!Animation::withinFrameLimit(key.time, rate))
            return fail("the key's time " + w[1] + " makes " + Animation::frameLimitText(rate));
        if (!parseInterpolation(w[2], key.mode))
            return fail("the mode '" + w[2] + "' is not known (linear, smooth or step)");

        // The key joins the animation at the very end, so keyCount() is still one short: the first
        // is "key 1".
        std::string keyName = "key " + std::to_string(animation.keyCount() + 1);
        if (!expect("the camera line of " + keyName))
            return false;
        if (named)
            return readNamedKey(key, keyName);
        w = words(line);
        Pose read;
        bool cameraOk = w.size() == 7;
        // The word count is tested before any w[i] is touched, and the loop stops at the first bad
        // number.
        for (std::size_t i = 0; cameraOk && i < 7; ++i)
            cameraOk = readFloat(w[i], read.camera[i]);  // exact for a float written whole
        if (!cameraOk)
            return fail("the camera line of " + keyName + " needs seven finite numbers");
        read.controls.resize(BoxModelControl::NumControls);
        for (int i = 0; i < BoxModelControl::NumControls; ++i) {
            std::string index = std::to_string(i);
            if (!expect("control " + index + " of " + keyName))
                return false;
            w = words(line);
            float value = 0;
            double exact = 0;
            // The index is compared as text, which enforces 0, 1, 2 and so on with no gap, repeat
            // or other spelling: "07" is refused where "7" is due.
            if (w.size() != 2 || w[0] != index)
                return fail("control " + index + " of " + keyName + " expected (\"" + index + " VALUE\")");
            // One of the two variables is filled, and the same test picks it below. By way of
            // float, "0.1" becomes about 0.10000000149; Exact keeps the double.
            if (numbers == KeyNumbers::Exact ? !readDouble(w[1], exact) : !readFloat(w[1], value))
                return fail("the value of control " + index + " must be a finite number, not '" + w[1] + "'");
            read.controls[static_cast<std::size_t>(i)] = numbers == KeyNumbers::Exact ? exact : value;
        }
        key.state = keyPose(read);
        animation.putKey(key);
        return true;
    }

    // The key as it was written, or (as a position file's) with the camera
    // as opening a position file of these lines sets it.
    Pose keyPose(const Pose& read) const
    {
        if (numbers == KeyNumbers::Exact)
            return read;
        // A camera of its own takes the values and gives them back, so the one in the view plays
        // no part.
        OrbitCamera camera;
        read.applyCamera(camera);
        return Pose::of(camera, read.controls);
    }

    // A loaded model's key: the camera line (in line already), then its
    // controls by name up to the next key line or the end.
    bool readNamedKey(Key& key, const std::string& keyName)
    {
        NamedPose pose;
        std::string what;
        if (!parseCameraLine(line, pose.camera, &what))
            return fail(what + " (" + keyName + ")");
        std::set<std::string> seen;
        for (;;) {
            // Looks ahead in the text without calling next(), because readAll must still fetch the
            // key line itself. A key may have no control lines at all.
            if (at >= text.size() || text.compare(at, 4, "key ") == 0)
                break;
            bool failed = false;
            // Text was left when tested above, so false here means a broken line, and the cause is
            // already set.
            if (!next(failed))
                return false;
            NamedPose::Value v;
            if (!parseControlLine(line, &v.name, &v.value, &what))
                return fail(what + " (" + keyName + ")");
            if (!seen.insert(v.name).second)
                return fail("control " + quotedName(v.name) + " is given twice in " + keyName);
            v.line = number;
            pose.values.push_back(v);
        }
        std::vector<std::string> lines;
        // A name the model lacks does not fail the read; the texts gathered in lines go to notes
        // for the caller to print.
        Pose read = pose.applyTo(shownModel().controls(), name, &lines);
        for (const std::string& l : lines)
            notes.push_back(l);
        key.state = keyPose(read);
        animation.putKey(key);
        return true;
    }

public:
    std::vector<std::string> notes;

private:
    bool named = false;
    const std::string& text;
    const std::string& name;
    const KeyNumbers numbers;
    const double runFps;
    Animation animation;
    // Offset of the first character not yet taken into line.
    std::size_t at = 0;
    int number = 0;
    std::string line;
    std::string why;
};

std::string tooLarge(const std::string& name)
{
    return name + ": the file is larger than " + std::to_string(kMaxAnimationFileBytes / (1024 * 1024)) + " MB";
}

}  // namespace

void writeAnimationStream(std::FILE* f, const Animation& animation, KeyNumbers numbers,
                          const std::string& filePath)
{
    const Model& model = shownModel();
    std::fprintf(f, "%s\n", kVersionLine);
    // The built-in model gets no model line, and its absence makes the reader expect numbered
    // controls.
    if (!model.builtIn())
        std::fprintf(f, "%s\n", modelLine(referenceTo(model.path(), filePath)).c_str());
    std::fprintf(f, "fps %s\n", shortest(animation.fps()).c_str());
    for (const Key& key : animation.keys()) {
        std::fprintf(f, "key %s %s\n", shortest(key.time).c_str(), interpolationName(key.mode));
        if (!model.builtIn()) {
            writeModelPoseLines(f, key.state, model.controls());  // exact whatever numbers says
            continue;
        }
        if (numbers == KeyNumbers::AsPositionFile) {
            writePositionText(f, key.state);
            continue;
        }
        const float* c = key.state.camera;
        std::string line;
        // No space before the first number: words() would make an empty word of it, and the
        // reader, wanting exactly seven, would refuse the line.
        for (int i = 0; i < 7; ++i)
            line += (i ? " " : "") + shortest(c[i]);
        std::fprintf(f, "%s\n", line.c_str());
        for (std::size_t i = 0; i < key.state.controls.size(); ++i)
            std::fprintf(f, "%d %s\n", static_cast<int>(i), shortest(key.state.controls[i]).c_str());
    }
}

CommandResult writeAnimationFile(const char* path, const Animation& animation)
{
    // Refused before any file is opened, since the reader demands at least one key and could not
    // load the result.
    if (animation.empty())
        return CommandResult::failure("Save failed!", "the animation has no key");
    OutputFile out;
    if (!out.open(path))
        return CommandResult::failure("Save failed!", out.errorText());
    writeAnimationStream(out.stream(), animation, KeyNumbers::AsPositionFile, path);
    // writeAnimationStream returns nothing, so commit() has the last word on whether the save
    // worked.
    if (!out.commit())
        return CommandResult::failure("Save failed!", out.errorText());
    return CommandResult::success();
}

bool readAnimationStream(std::FILE* in, const std::string& name, Animation& animation, std::string* cause,
                         KeyNumbers numbers, double runFps)
{
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, n);
        // Checked as the data arrives, because a stream's length may not be known beforehand; the
        // text passes the limit by at most one buffer before reading stops.
        if (static_cast<long long>(text.size()) > kMaxAnimationFileBytes) {
            if (cause)
                *cause = tooLarge(name);
            return false;
        }
    }
    // fread returns 0 both at the end and on an error; without this test a failed read would be
    // parsed as a short file.
    if (std::ferror(in)) {
        if (cause)
            *cause = name + ": " + std::strerror(errno);
        return false;
    }
    Reader reader(text, name, numbers, runFps);
    if (!reader.read(animation, cause))
        return false;
    // A name the model lacks, once each.
    std::set<std::string> said;
    for (const std::string& line : reader.notes)
        if (said.insert(line.substr(line.find(": no control"))).second)
            printLine("talven-modeler: %s\n", line.c_str());
    return true;
}

bool readAnimationFile(const char* path, Animation& animation, std::string* cause, bool waitForWriter,
                       double runFps)
{
    std::string name = path ? path : "";
    std::string why;
    // The starting -1 passes the size test below, so an input of unknown length is left to the
    // limit in readAnimationStream.
    long long size = -1;
    std::FILE* in = openInputFile(path, &why, &size, waitForWriter);
    if (!in) {
        if (cause)
            *cause = "cannot open " + name + ": " + why;
        return false;
    }
    bool ok = false;
    if (size > kMaxAnimationFileBytes) {
        if (cause)
            *cause = tooLarge(name);
    } else {
        // The same number form as writeAnimationFile uses, so a saved file is read back by the
        // rules it was written with.
        ok = readAnimationStream(in, name, animation, cause, KeyNumbers::AsPositionFile, runFps);
    }
    std::fclose(in);
    return ok;
}
