#include "commands/position_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "commands/input_file.h"
#include "commands/model_files.h"
#include "draw/c_locale.h"
#include "draw/message_line.h"
#include "draw/output_file.h"
#include "model/control_values.h"
#include "model/model.h"
#include "model/pose.h"
#include "view/orbit_camera.h"

namespace {

// Reads white-space separated numbers the way the C reader does (a number is
// the longest prefix of the next token that parses; the rest of the token is
// where the next read starts), with a bound on a token's length.
class NumberScanner {
public:
    explicit NumberScanner(std::FILE* f) : in(f) {}

    bool readInt(long& value)
    {
        if (!fill())
            return false;
        char* end = nullptr;
        errno = 0;
        long v = strtol_l(token + pos, &end, 10, cNumericLocale());
        if (end == token + pos)
            return false;
        if (errno == ERANGE)
            v = v < 0 ? LONG_MIN : LONG_MAX;  // out of every index range
        pos = static_cast<std::size_t>(end - token);
        value = v;
        return true;
    }

    bool readFloat(float& value)
    {
        if (!fill())
            return false;
        char* end = nullptr;
        float v = strtof_l(token + pos, &end, cNumericLocale());
        if (end == token + pos || !std::isfinite(v))
            return false;  // not a number, "nan", "inf", or beyond float range
        pos = static_cast<std::size_t>(end - token);
        value = v;
        return true;
    }

private:
    static bool isSpace(int c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Makes sure unread token text is at pos; false at the end of the input
    // or on a token too long to be a number.
    bool fill()
    {
        if (token[pos] != '\0')
            return true;
        int c;
        do
            c = getc(in);
        while (c != EOF && isSpace(c));
        if (c == EOF)
            return false;
        std::size_t n = 0;
        while (c != EOF && !isSpace(c)) {
            if (n + 1 >= sizeof token)
                return false;
            // A NUL byte cannot be part of a number; it ends what strtof sees.
            token[n++] = static_cast<char>(c == '\0' ? '\x01' : c);
            c = getc(in);
        }
        token[n] = '\0';
        pos = 0;
        return true;
    }

    std::FILE* in;
    char token[256] = {0};
    std::size_t pos = 0;
};

}  // namespace

PositionReadResult readPositionStream(std::FILE* in, const PositionSink& sink)
{
    NumberScanner scan(in);
    float camera[7];
    for (float& c : camera)
        if (!scan.readFloat(c))
            return PositionReadResult::BadCamera;
    sink.setCamera(camera);

    for (;;) {
        long index = 0;
        float value = 0;
        if (!scan.readInt(index) || !scan.readFloat(value))
            break;
        if (index < 0 || static_cast<unsigned long>(index) >= sink.controlCount)
            break;
        sink.writeControl(static_cast<int>(index), value);
    }
    return PositionReadResult::Applied;
}

namespace {

// The whole file or nothing; the notes (a name the model lacks) are said.
PositionReadResult readModelPosition(std::FILE* in, const char* path, OrbitCamera& camera, ControlValues& values,
                                     std::string* cause)
{
    std::string text, why;
    ModelReference model;
    NamedPose named;
    bool ok = readWholeStream(in, path, kMaxModelFileBytes, &text, &why) &&
              parseModelPositionText(text, path, &model, &named, &why);
    std::fclose(in);
    if (!ok) {
        if (cause)
            *cause = why;
        return PositionReadResult::BadCamera;
    }
    std::vector<std::string> notes;
    Pose pose = named.applyTo(shownModel().controls(), path, &notes);
    for (const std::string& line : notes)
        printLine("talven-modeler: %s\n", line.c_str());
    pose.applyCamera(camera);
    values.assign(pose.controls);
    return PositionReadResult::Applied;
}

}  // namespace

PositionReadResult readPositionFile(const char* path, OrbitCamera& camera, ControlValues& values,
                                    std::string* cause, bool waitForWriter)
{
    std::FILE* in = openInputFile(path, cause, nullptr, waitForWriter);
    if (!in)
        return PositionReadResult::CannotOpen;

    // A loaded model's file starts with its version line; the built-in
    // model's with a number.
    int first = std::getc(in);
    if (first == 't') {
        std::ungetc(first, in);
        return readModelPosition(in, path, camera, values, cause);
    }
    if (first != EOF)
        std::ungetc(first, in);

    PositionSink sink;
    sink.setCamera = [&camera](const float c[7]) {
        camera.setElevation(c[0]);
        camera.setAzimuth(c[1]);
        camera.setDolly(c[2]);
        camera.setTwist(c[3]);
        camera.setLookAt(c[4], c[5], c[6]);
    };
    sink.controlCount = static_cast<unsigned>(values.count());
    sink.writeControl = [&values](int index, float value) { values.setValue(index, value); };
    PositionReadResult result = readPositionStream(in, sink);
    std::fclose(in);
    if (result == PositionReadResult::BadCamera && cause)
        *cause = "the camera line cannot be read (seven numbers expected)";
    return result;
}

void writePositionText(std::FILE* f, const Pose& pose)
{
    CNumericLocale c;
    const float* p = pose.camera;
    std::fprintf(f, "%f %f %f %f %f %f %f\n", p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    for (std::size_t i = 0; i < pose.controls.size(); ++i)
        std::fprintf(f, "%d %f\n", static_cast<int>(i), pose.controls[i]);
}

CommandResult writePositionFile(const char* path, const OrbitCamera& camera, const ControlValues& values)
{
    OutputFile out;
    if (!out.open(path))
        return CommandResult::failure("Save failed!", out.errorText());
    Pose pose = Pose::of(camera, values.values());
    if (shownModel().builtIn())
        writePositionText(out.stream(), pose);
    else
        writeModelPositionText(out.stream(), pose, shownModel().controls(), referenceTo(shownModel().path(), path));
    if (!out.commit())
        return CommandResult::failure("Save failed!", out.errorText());
    return CommandResult::success();
}
