/*
 * Turns the argument list into a CommandLine, checks it, and opens the model it names. Parser goes
 * over the arguments twice: once for signs that another model will be shown, once to fill its
 * result, after which the options are checked against each other. The first failure records a
 * usage error, and a false return carries the stop up to Parser::run. Some answers have to wait:
 * an output name is parsed plainly when read and again once the frame count is known, and a --set
 * name may keep index -1 until openCommandLineModel has loaded the model. The texts for help,
 * presets and controls are built from the same tables and shown model that parsing uses.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "app/output_formats.h"
#include "app/model_presets.h"
#include "app/user_presets.h"
#include "commands/model_files.h"
#include "draw/c_locale.h"
#include "draw/message_line.h"
#include "model/control_table.h"
#include "model/model.h"

#ifndef TALVEN_VERSION
#error "TALVEN_VERSION must give the program's version"
#endif

namespace {

// A plain comparison, so neither the locale nor a negative char matters, as they would to
// std::isdigit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A whole token of decimal digits, optionally signed when allowSign, as a
// long clamped to [LONG_MIN, LONG_MAX]; false for anything else.
bool parseInteger(const std::string& text, bool allowSign, long& value)
{
    std::size_t start = (allowSign && !text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Refuses the empty text and a lone sign: for "-" start is 1 and so is the size.
    if (text.size() == start)
        return false;
    for (std::size_t i = start; i < text.size(); ++i)
        if (!isDigit(text[i]))
            return false;
    errno = 0;
    // Callers rely on the clamp: a number too long for a long becomes LONG_MAX, and their own
    // upper bound then refuses it.
    value = std::strtol(text.c_str(), nullptr, 10);  // ERANGE leaves it clamped
    return true;
}

// A whole token that is a decimal number (digits, a point, a sign, an
// exponent): strtod alone would also take hex, "inf", "nan" and leading
// white space.
bool decimalNumber(const std::string& text)
{
    // Has to be refused here: strtod given "" returns 0 with its end pointer on the terminator,
    // which the callers' *end test would accept as a number.
    if (text.empty())
        return false;
    // Looks at the characters only, not their order, so "1-2" and "e" pass. The callers' *end test
    // refuses those, since strtod stops before the end of the text; both tests are needed.
    for (char c : text)
        if (!isDigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return false;
    return true;
}

// Leaves side as it was on failure. No sign is allowed, so "+5" fails as well as "0".
bool parseSide(const std::string& text, int& side)
{
    long v = 0;
    if (!parseInteger(text, false, v) || v < 1 || v > kMaxImageSide)
        return false;
    side = static_cast<int>(v);
    return true;
}

// A --set's control by index or name among controls; false with the error.
bool resolveSetting(ControlSetting& s, const std::vector<ModelControl>& controls, std::string* error)
{
    // error is written without a null test, so a caller must pass a string. On failure s keeps its
    // index, so an unresolved setting stays at -1 and can be tried again with another model's
    // controls.
    const int count = static_cast<int>(controls.size());
    long index = -1;
    if (s.index >= 0)
        index = s.index;
    else if (parseInteger(s.name, false, index)) {
        // A key made only of digits is taken as an index and never as a name. With 40 controls
        // "39" is the last one accepted and "40" gives the error.
        if (index < 0 || index >= count) {
            *error = "no control has the index " + s.name + " (0 to " + std::to_string(count - 1) + ")";
            return false;
        }
    } else {
        index = findControl(controls, s.name);
        if (index < 0) {
            *error = "no control is named '" + s.name + "' (" +
                     (shownModel().builtIn() ? "--help" : "--list-controls") + " lists them)";
            return false;
        }
    }
    s.index = static_cast<int>(index);
    return true;
}

// A name ending in ".urdf", in any letter case.
bool isUrdfName(const std::string& name)
{
    // Without this test name.size() - 5 would wrap for a short name and substr would throw.
    if (name.size() < 5)
        return false;
    std::string end = name.substr(name.size() - 5);
    // tolower is undefined for a negative char, which a byte of a UTF-8 name can be, hence the
    // cast to unsigned char.
    for (char& c : end)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".urdf";
}

// The state of one parse. A method that takes an option's value stores it in result and returns
// true, or returns usage(...), which is false; run stops at the first false. Checks that need
// several options wait until every argument has been read, because options may come in any order.
struct Parser {
    CommandLine result;
    std::string outputOption;  // the first option that only a run with outputs uses
    bool modelGiven = false;   // --model anywhere: --set names wait for its controls
    bool fileMayNameModel = false;  // a .pos or .anim argument: a name may wait for its model

    // Returns false every time, so "return usage(...)" both records the error and stops the parse.
    // It replaces whatever action was set before.
    bool usage(const std::string& text)
    {
        result.action = CommandLine::Action::UsageError;
        result.error = text;
        return false;
    }

    bool output(const std::string& name)
    {
        // The name's end picks the format. Whether the name needs a frame number field is not
        // known yet, so it is parsed below as a plain name, which cannot fail and needs no error
        // string; checkOutputRun parses it again.
        const OutputFormat* format = findOutputFormat(name);
        if (!format)
            return usage("cannot tell what to write to '" + name + "': its name must end in one of " +
                         knownExtensions());
        OutputRequest request;
        request.format = format;
        request.name.parse(name, false, nullptr);
        result.outputs.push_back(request);
        return true;
    }

    bool setting(const std::string& text)
    {
        // Splits at the last '=', so a control's name may hold one: "a=b=5" sets "a=b" to 5. An
        // '=' in first place would leave no name and is refused.
        std::size_t equals = text.rfind('=');
        if (equals == std::string::npos || equals == 0)
            return usage("--set needs INDEX=VALUE or NAME=VALUE, not '" + text + "'");
        std::string key = text.substr(0, equals), number = text.substr(equals + 1);
        ControlSetting s;
        // -1 marks a setting whose control is not known yet; resolveSetting replaces it.
        s.index = -1;
        s.name = key;
        std::string why;
        // A name the built-in model lacks may be a joint of the model a file
        // names: openCommandLineModel resolves it then.
        if (!modelGiven && !resolveSetting(s, shownModel().controls(), &why) && !fileMayNameModel)
            return usage(why);
        // Read as a position file reads a value: a float, in the C locale,
        // subnormals and underflow to zero taken as strtof gives them.
        char* end = nullptr;
        s.value = strtof_l(number.c_str(), &end, cNumericLocale());
        // The finite test is needed beside the character test: "1e39" is made of decimal
        // characters but overflows a float to infinity.
        if (!decimalNumber(number) || *end != '\0' || !std::isfinite(s.value))
            return usage("the value of '" + key + "' must be a finite number, not '" + number + "'");
        // A control set twice is kept twice, in the order given.
        result.settings.push_back(s);
        return true;
    }

    bool size(const std::string& text)
    {
        // Splits at the first 'x', so in "1x2x3" the height is "2x3" and fails. The width may
        // already be stored by then, which does no harm as the parse ends in a usage error.
        std::size_t x = text.find_first_of("xX");
        if (x == std::string::npos || !parseSide(text.substr(0, x), result.width) ||
            !parseSide(text.substr(x + 1), result.height))
            return usage("--size needs WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxImageSide) + ", not '" +
                         text + "'");
        return true;
    }

    bool jpegQuality(const std::string& text)
    {
        // A sign is allowed here, so "+90" is taken as 90, while "-5" is read as a number and
        // refused by the range.
        long q = 0;
        if (!parseInteger(text, true, q) || q < 1 || q > 100)
            return usage("--jpeg-quality needs a whole number from 1 to 100, not '" + text + "'");
        result.jpegQuality = static_cast<int>(q);
        return true;
    }

    bool style(const std::string& text)
    {
        if (!parseDrawMode(text, result.style))
            return usage("--style is normal, flat or wireframe, not '" + text + "'");
        return true;
    }

    bool quality(const std::string& text)
    {
        if (!parseQuality(text, result.quality))
            return usage("--quality is high, medium, low or poor, not '" + text + "'");
        return true;
    }

    bool frames(const std::string& text)
    {
        // At least 2, because spreading N frames from start to end divides by N - 1. A frames
        // value of 0 means the option was not given, and frameCount and checkOutputRun rely on
        // that.
        long n = 0;
        if (!parseInteger(text, false, n) || n < 2 || n > kMaxFrames)
            return usage("--frames needs a number of frames from 2 to " + std::to_string(kMaxFrames) + ", not '" +
                         text + "'");
        result.frames = static_cast<int>(n);
        return true;
    }

    bool animationFile(const std::string& text)
    {
        // An empty animation name stands for "not given" in this test, in checkKeys and in
        // animates, which is why an empty value is refused next.
        if (!result.animation.empty())
            return usage("--animation is given more than once");
        if (text.empty())
            return usage("--animation needs a file name");
        result.animation = text;
        return true;
    }

    // Seconds, 0 or more, each after the one before: "0,1,2.5".
    bool keyTimes(const std::string& text)
    {
        // Cleared first, so a later --key-times replaces an earlier one instead of adding to it.
        result.keyTimes.clear();
        std::vector<double> times;
        bool read = parseNumbers(text, times);
        for (double t : times)
            if (t < 0)
                read = false;
        if (!read)
            return usage("--key-times needs seconds, 0 or more, separated by commas, not '" + text + "'");
        for (double t : times) {
            // The first time has nothing to be compared with. Each later one must be at least
            // kTimeTolerance after the one before, so times nearer than that count as the same:
            // "0,1,1" fails at its third number.
            if (!result.keyTimes.empty() && !(t - result.keyTimes.back() >= Animation::kTimeTolerance))
                return usage("--key-times must increase from each time to the next, not '" + text + "'");
            result.keyTimes.push_back(t);
        }
        return true;
    }

    bool interpolation(const std::string& text)
    {
        if (!parseInterpolation(text, result.interpolation))
            return usage("--interpolation is linear, smooth or step, not '" + text + "'");
        // Recorded apart from the mode, since naming the default mode must still turn position
        // files into an animation; animates reads this flag and not the mode.
        result.interpolationGiven = true;
        return true;
    }

    bool fps(const std::string& text)
    {
        char* end = nullptr;
        double f = strtod_l(text.c_str(), &end, cNumericLocale());
        // 0 has to be refused because the rest of the code reads an fps of 0 as "not given" and
        // falls back to a default rate.
        if (!decimalNumber(text) || *end != '\0' || !std::isfinite(f) || f <= 0 || f > Animation::kMaxFps)
            return usage("--fps needs frames per second above 0 and at most 1000, not '" + text + "'");
        result.fps = f;
        return true;
    }

    bool trajectory(const std::string& text)
    {
        if (!result.trajectory.empty())
            return usage("--trajectory is given more than once");
        if (text.empty())
            return usage("--trajectory needs a file name");
        result.trajectory = text;
        return true;
    }

    bool model(const std::string& text)
    {
        // A .urdf argument fills the same field, so "a.urdf --model b.urdf" also ends here.
        if (!result.model.empty())
            return usage("--model is given more than once");
        if (text.empty())
            return usage("--model needs a URDF file's name");
        result.model = text;
        return true;
    }

    bool packagePath(const std::string& text)
    {
        // Splits at the first '=', unlike --set: the directory may hold one and the package name
        // may not. "arm=/data/a=b" gives "arm" and "/data/a=b". Neither side may be empty.
        std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
            return usage("--package-path needs NAME=DIR, not '" + text + "'");
        result.packagePaths.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        return true;
    }

    bool preset(const std::string& text)
    {
        // The name is not looked up here, as the model whose presets apply may not be known yet.
        // When the option is repeated the last name stays.
        if (text.empty())
            return usage("--preset needs a preset's name (--list-presets lists them)");
        result.preset = text;
        return true;
    }

    bool crf(const std::string& text)
    {
        long v = -1;
        // Only the wider of the two limits is tested, since the outputs may come later on the
        // command line. wholeRunUsageError hands the value on to the checks of each whole-run
        // format.
        if (!parseInteger(text, false, v) || v > 63)
            return usage("--crf needs a constant quality from 0 to 63 (51 for H.264), not '" + text + "'");
        result.crf = static_cast<int>(v);
        return true;
    }

    bool samples(const std::string& text)
    {
        // Compared as text, so "02" and "+4" are refused and the value is known to be one digit:
        // '8' - '0' gives 8.
        if (text != "1" && text != "2" && text != "4" && text != "8")
            return usage("--samples is 1, 2, 4 or 8, not '" + text + "'");
        result.samples = text[0] - '0';
        return true;
    }

    bool jobs(const std::string& text)
    {
        long v = 0;
        if (!parseInteger(text, false, v) || v < 1 || v > kMaxJobs)
            return usage("--jobs needs a number of processes from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                         text + "'");
        result.jobs = static_cast<int>(v);
        return true;
    }

    bool frameRange(const std::string& text)
    {
        // Splits at the first '-'; neither part may have a sign, so "-3-7" fails on its empty
        // first part. "5-5" is one frame. FIRST must be 1 or more because a rangeFirst of 0 means
        // no range. Whether LAST lies within the run is tested in wholeRunUsageError.
        std::size_t dash = text.find('-');
        long a = 0, b = 0;
        if (dash == std::string::npos || !parseInteger(text.substr(0, dash), false, a) ||
            !parseInteger(text.substr(dash + 1), false, b) || a < 1 || b < a || b > kMaxFrames)
            return usage("--frame-range needs FIRST-LAST, frames from 1 with FIRST no later than LAST, not '" +
                         text + "'");
        result.rangeFirst = static_cast<int>(a);
        result.rangeLast = static_cast<int>(b);
        return true;
    }

    // Numbers separated by commas, each finite, in the C locale.
    static bool parseNumbers(const std::string& text, std::vector<double>& numbers)
    {
        numbers.clear();
        std::size_t start = 0;
        // Goes round once for each item between commas. "0,1,2.5" gives items starting at 0, 2 and
        // 4. An empty item fails, so "1,,2", "1," and "" are all refused. On failure numbers keeps
        // the items read before the bad one, so callers must go by the return value.
        for (;;) {
            std::size_t comma = text.find(',', start);
            std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            char* end = nullptr;
            double v = strtod_l(item.c_str(), &end, cNumericLocale());
            if (!decimalNumber(item) || *end != '\0' || !std::isfinite(v))
                return false;
            numbers.push_back(v);
            if (comma == std::string::npos)
                return true;
            start = comma + 1;
        }
    }

    bool pick(const std::string& text)
    {
        std::size_t comma = text.find(',');
        // No sign is allowed, so both coordinates are 0 or more. The bound here is only the
        // largest picture there can be: --size may still follow, and checkOutputRun compares the
        // pixel with the real size.
        long x = -1, y = -1;
        if (comma == std::string::npos || !parseInteger(text.substr(0, comma), false, x) ||
            !parseInteger(text.substr(comma + 1), false, y) || x > kMaxImageSide || y > kMaxImageSide)
            return usage("--pick needs a pixel X,Y, counted from the picture's top left corner, not '" + text + "'");
        result.picks.push_back(PickRequest{static_cast<int>(x), static_cast<int>(y)});
        return true;
    }

    bool reach(const std::string& text)
    {
        // Splits at the last '=', as the part's name may hold one and the numbers cannot. The part
        // is not looked up here, because its model may not be loaded yet.
        std::size_t equals = text.rfind('=');
        std::vector<double> point;
        if (equals == std::string::npos || equals == 0 || !parseNumbers(text.substr(equals + 1), point) ||
            point.size() != 3)
            return usage("--reach needs PART=X,Y,Z, a part and a point in the world, not '" + text + "'");
        ReachRequest r;
        r.part = text.substr(0, equals);
        // Exactly three numbers are copied, as the size test above makes sure.
        std::copy(point.begin(), point.end(), r.target);
        result.reaches.push_back(r);
        return true;
    }

    // A long option and its value ("--name=value" or "--name value").
    bool longOption(const std::string& arg, int& i, int argc, const char* const* argv)
    {
        // Only the first '=' ends the option's name: "--set=Tree Seed=7" gives the name "set" and
        // the value "Tree Seed=7", which setting then splits itself.
        std::size_t equals = arg.find('=');
        std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (name == "help" || name == "version" || name == "list-presets") {
            if (equals != std::string::npos)
                return usage("--" + name + " takes no value");
            result.action = name == "help"      ? CommandLine::Action::Help
                            : name == "version" ? CommandLine::Action::Version
                                                : CommandLine::Action::ListPresets;
            // False without an error: the action is set and the rest of the command line is not
            // read, so a mistake after --help goes unreported, while one before it has already
            // ended the parse.
            return false;
        }
        if (name == "list-controls") {
            if (equals != std::string::npos)
                return usage("--list-controls takes no value");
            // Only noted, unlike --list-presets, so that the arguments after it, a --model among
            // them, are still read.
            listControls = true;
            return true;
        }
        if (name == "frame-model") {
            if (equals != std::string::npos)
                return usage("--frame-model takes no value");
            // Keeps the first such option only; it is the one checkWindowRun names if no output is
            // given.
            if (outputOption.empty())
                outputOption = "--frame-model";
            result.frameModel = true;
            return true;
        }
        // One row for each long option that takes a value. A new one needs its method and a row
        // here, and also a place in the exceptions below if it may be used without an output.
        static const struct {
            const char* name;
            bool (Parser::*take)(const std::string&);
        } options[] = {{"output", &Parser::output},   {"set", &Parser::setting},
                       {"size", &Parser::size},       {"jpeg-quality", &Parser::jpegQuality},
                       {"style", &Parser::style},     {"quality", &Parser::quality},
                       {"frames", &Parser::frames},   {"animation", &Parser::animationFile},
                       {"key-times", &Parser::keyTimes}, {"interpolation", &Parser::interpolation},
                       {"fps", &Parser::fps},         {"preset", &Parser::preset},
                       {"crf", &Parser::crf},         {"samples", &Parser::samples},
                       {"jobs", &Parser::jobs},       {"frame-range", &Parser::frameRange},
                       {"pick", &Parser::pick},       {"reach", &Parser::reach},
                       {"model", &Parser::model},     {"package-path", &Parser::packagePath},
                       {"trajectory", &Parser::trajectory}};
        for (const auto& o : options) {
            if (name != o.name)
                continue;
            std::string value;
            // The names left out here may be given without -o. The others are remembered, so that
            // a run that would open the windows is refused instead of ignoring them.
            if (name != "output" && name != "pick" && name != "reach" && name != "model" && name != "package-path" &&
                name != "trajectory" &&
                outputOption.empty())
                outputOption = "--" + name;
            // After '=' the value may be empty, and the option's method decides about that.
            // Otherwise the next argument is taken whatever it looks like, even with a leading
            // '-'. i is the caller's index, so moving it on keeps run from reading the value again
            // as an argument of its own.
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return usage("--" + name + " needs a value");
            return (this->*o.take)(value);
        }
        return usage("unknown option '--" + name + "'");
    }

    // A cluster of short options: -h, -o FILE, -oFILE.
    bool shortOptions(const std::string& arg, int& i, int argc, const char* const* argv)
    {
        for (std::size_t at = 1; at < arg.size(); ++at) {
            switch (arg[at]) {
            case 'h':
                result.action = CommandLine::Action::Help;
                return false;
            case 'o':
                // The rest of the cluster is the file name, whatever its letters: "-oh.png" writes
                // h.png and does not ask for help.
                if (at + 1 < arg.size())
                    return output(arg.substr(at + 1));
                if (i + 1 < argc)
                    return output(argv[++i]);
                return usage("-o needs a file name");
            case 'j':
                // Stored as "-j", so that the message shows the option in its short form.
                if (outputOption.empty())
                    outputOption = "-j";
                if (at + 1 < arg.size())
                    return jobs(arg.substr(at + 1));
                if (i + 1 < argc)
                    return jobs(argv[++i]);
                return usage("-j needs a number of processes");
            default:
                return usage(std::string("unknown option '-") + arg[at] + "'");
            }
        }
        return true;
    }

    // What only a run that writes outputs can use.
    bool checkWindowRun()
    {
        if (!outputOption.empty())
            return usage(outputOption + " needs an output to write (-o FILE)");
        if (result.positionFiles.size() > 1)
            return usage("the windows open one position file; to write several, give outputs (-o FILE)");
        return true;
    }

    // Keys come from --animation or from the position files, never both.
    bool checkKeys()
    {
        // Three sources of keys are told apart in turn: a trajectory, an animation file, position
        // files. The first two return before the frame limit test at the end, because the time of
        // their last key is in a file not read yet.
        const CommandLine& c = result;
        if (!c.trajectory.empty()) {
            if (!c.animation.empty())
                return usage("--trajectory cannot be given with --animation");
            if (c.positionFiles.size() > 1)
                return usage("--trajectory takes one position file at most (its camera and start pose)");
            // When both options are given the message names --key-times.
            if (!c.keyTimes.empty() || c.interpolationGiven)
                return usage(std::string(c.keyTimes.empty() ? "--interpolation" : "--key-times") +
                             " is for position files; a trajectory's rows are its keys");
            return true;
        }
        if (!c.animation.empty()) {
            if (!c.positionFiles.empty())
                return usage("--animation cannot be given with position files");
            if (!c.keyTimes.empty() || c.interpolationGiven)
                return usage(std::string(c.keyTimes.empty() ? "--interpolation" : "--key-times") +
                             " is for position files; an animation file has its own");
            return true;
        }
        if (!c.keyTimes.empty() && c.keyTimes.size() != c.positionFiles.size())
            return usage("--key-times needs one time per position file (" + std::to_string(c.keyTimes.size()) +
                         " times, " + std::to_string(c.positionFiles.size()) + " files)");
        // The keys are made here, at the run's rate: whatever --frames
        // picks, they are an animation (a .anim written, say) within the limit.
        double last = c.keyTimes.empty() ? std::max<double>(0, c.positionFiles.size() - 1.0) : c.keyTimes.back();
        // last is in seconds. Without --key-times the files are keys one second apart, so three
        // files end at 2. With no files 0 - 1.0 is -1 and max gives 0; subtracting the double 1.0
        // keeps the unsigned size from wrapping.
        const double rate = c.fps > 0 ? c.fps : Animation::kDefaultFps;
        if (c.animates() && !Animation::withinFrameLimit(last, rate))
            return usage("the keys make " + Animation::frameLimitText(rate));
        return true;
    }

    bool checkOutputRun()
    {
        if (!checkKeys())
            return false;
        if (result.prints()) {
            const char* option = result.picks.empty() ? "--reach" : "--pick";
            // animates has to be asked as well: an animation given without --frames has a
            // frameCount of 1 here, though it may hold many frames.
            if (result.animates() || result.frameCount() > 1)
                return usage(std::string(option) + " is for a run of one frame");
            // Pixels count from 0, so in a 340x296 picture the last one is 339,295 and 340,0 lies
            // outside.
            for (const PickRequest& p : result.picks)
                if (p.x >= result.width || p.y >= result.height)
                    return usage("--pick " + std::to_string(p.x) + "," + std::to_string(p.y) + " lies outside the " +
                                 std::to_string(result.width) + "x" + std::to_string(result.height) + " picture");
        }
        // An animation is let through because --frames then picks frames along its own time and
        // needs no second file.
        if (result.frames && !result.animates() && result.positionFiles.size() < 2)
            return usage("--frames needs two or more position files to go between, or an animation");
        // An animation's frame count is known only once its file is read.
        bool numbered = result.animates() || result.frameCount() > 1;
        for (OutputRequest& out : result.outputs) {
            std::string why;
            // A row that can write either takes the whole animation under a
            // name with no frame number field ('%' only as "%%").
            const std::string& name = out.name.text();
            bool field = false;
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (name[i] != '%')
                    continue;
                // Steps over the second '%' of a pair, so "a%%d.glb" has no field while "a%d.glb"
                // has one. A stray '%' counts as a field too, which sends the name to the numbered
                // parse below and its error message.
                if (i + 1 < name.size() && name[i + 1] == '%')
                    ++i;
                else
                    field = true;
            }
            // Set for a format that can only write a whole run, and for one that can do either
            // when the run is an animation and the name has no field. It must be set before the
            // two checks that follow: the first decides by it whether a field is required, the
            // second skips outputs without it.
            out.wholeRun = out.format->wholeRun() || (out.format->makeRun && result.animates() && !field);
            // The second parse of the name, now knowing whether there are several frames. A
            // whole-run output is one file, so its name stays as given even then.
            if (!out.name.parse(out.name.text(), numbered && !out.wholeRun, &why))
                return usage(why);
        }
        // An animation's frames and rate are known once its file is read:
        // the run checks those.
        if (!result.animates()) {
            std::string why = wholeRunUsageError(result, result.frameCount(), result.fps > 0 ? result.fps : 24);
            if (!why.empty())
                return usage(why);
        }
        return true;
    }

    bool listControls = false;  // --list-controls: acted on once the model is known

    // The --model given after argument i, or "".
    static std::string modelAfter(int i, int argc, const char* const* argv)
    {
        // Needed because run stops at --list-presets: in "--list-presets --model r.urdf" the model
        // has not been read yet, and without this look ahead it would be missed.
        for (int j = i + 1; j < argc && argv[j]; ++j) {
            std::string arg = argv[j];
            if (arg == "--")
                break;
            if (arg == "--model" && j + 1 < argc && argv[j + 1])
                return argv[j + 1];
            // rfind with position 0 looks only at the start of arg, so this is a test for a
            // prefix; 8 is the length of "--model=".
            if (arg.rfind("--model=", 0) == 0)
                return arg.substr(8);
        }
        return "";
    }

    void run(int argc, const char* const* argv)
    {
        bool optionsEnd = false;
        // This first pass must finish before any option is handled. In "--set elbow=45 --model
        // r.urdf" the name is met before the model, and setting would refuse it as unknown to the
        // built-in figure.
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i] ? argv[i] : "";
            if (arg == "--")
                break;
            // A position or animation file may name its model too.
            auto endsWith = [&arg](const char* tail) {
                std::size_t n = std::strlen(tail);
                return arg.size() >= n && arg.compare(arg.size() - n, n, tail) == 0;
            };
            if (arg == "--model" || arg.rfind("--model=", 0) == 0 || (arg[0] != '-' && isUrdfName(arg)))
                modelGiven = true;
            // Any argument with such an ending counts, even an output's name after -o. The cost is
            // small: an unknown --set name is then reported by openCommandLineModel instead of
            // during parsing.
            if (endsWith(".pos") || endsWith(".anim"))
                fileMayNameModel = true;
        }
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i] ? argv[i] : "";
            bool going = true;
            // An empty argument and a lone "-" are shorter than 2 and count as files, as does
            // everything after "--". Only the first .urdf file becomes the model; once one is set,
            // a further one goes to the position files.
            if ((optionsEnd || arg.size() < 2 || arg[0] != '-') && isUrdfName(arg) && result.model.empty())
                result.model = arg;  // a robot opened from a file manager: as --model
            else if (optionsEnd || arg.size() < 2 || arg[0] != '-')
                result.positionFiles.push_back(arg);
            else if (arg == "--")
                optionsEnd = true;
            else if (arg[1] == '-')
                going = longOption(arg, i, argc, argv);
            else
                going = shortOptions(arg, i, argc, argv);
            // Reached after a usage error and after options that end the parse, such as --help.
            // The action is already set in both cases, so the checks between options are skipped.
            if (!going) {
                if (result.action == CommandLine::Action::ListPresets && result.model.empty())
                    result.model = modelAfter(i, argc, argv);  // whose presets to list
                return;
            }
        }
        // Tested before the outputs, so --list-controls given with -o lists the controls and
        // writes nothing.
        if (listControls) {
            result.action = CommandLine::Action::ListControls;
            return;
        }
        if (result.outputs.empty() && !result.prints()) {
            // The action is set before the check because usage() replaces it with UsageError on
            // failure; the check's result can then be ignored. The same holds for WriteOutputs
            // below.
            result.action = CommandLine::Action::OpenWindows;
            checkWindowRun();
            return;
        }
        result.action = CommandLine::Action::WriteOutputs;
        checkOutputRun();
    }
};

}  // namespace

// Gives the first complaint about the whole-run outputs and the frame range, or "". It needs the
// true frame count and rate, so checkOutputRun calls it only when the run is not an animation.
std::string wholeRunUsageError(const CommandLine& c, long long frames, double fps)
{
    // The formats' checks get an empty animation here; the frame count, rate, size and constant
    // quality are the real ones.
    Animation none;
    BatchRun run{none, frames, fps, c.width, c.height, ""};
    run.crf = c.crf;
    for (const OutputRequest& out : c.outputs) {
        if (!out.wholeRun)
            continue;
        // A rangeFirst other than 0 means a range was given. A whole-run output needs every frame,
        // so the two cannot go together.
        if (c.rangeFirst)
            return "--frame-range writes part of the per-frame outputs only; output '" + out.name.text() +
                   "' is of the whole run";
        std::string why;
        // A format without a checkRun accepts any run. Its reason is worded to follow the output's
        // name in the message.
        if (out.format->checkRun && !out.format->checkRun(out.format->extension, run, why))
            return "output '" + out.name.text() + "' " + why;
    }
    // In a run of 10 frames "5-10" passes and "5-12" is refused.
    if (c.rangeLast > frames)
        return "--frame-range ends at frame " + std::to_string(c.rangeLast) + ", but the run has " +
               std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    return "";
}

// One of these is enough to make position files an animation's keys: two files with --fps alone
// are rendered at that rate instead of giving one frame each.
bool CommandLine::animates() const
{
    return !animation.empty() || animationKeys || !trajectory.empty() || !keyTimes.empty() || interpolationGiven ||
           fps > 0;
}

// Without --frames this counts position files, and no file still gives one frame, the start-up
// state. For an animation that is not its real number of frames, so callers ask animates first.
int CommandLine::frameCount() const
{
    if (frames > 0)
        return frames;
    return positionFiles.size() > 1 ? static_cast<int>(positionFiles.size()) : 1;
}

// The result is returned after an error too, filled only as far as parsing got, so action must be
// looked at before the other fields.
CommandLine parseCommandLine(int argc, const char* const* argv)
{
    Parser p;
    p.run(argc, argv);
    return p.result;
}

// Splits a name into before, the field and after, for forFrame to join: "frame-%04d.png" gives
// "frame-", zero padding with width 4, and ".png". With several false the name is kept as it is,
// '%' included, and the call cannot fail. After a failure the parts may be half filled.
bool OutputName::parse(const std::string& text, bool several, std::string* error)
{
    given = text;
    numbered = several;
    // Emptied because the same object is parsed more than once, and the parts are built by
    // appending.
    before.clear();
    after.clear();
    zeroPad = false;
    width = 0;
    if (!several)
        return true;
    auto fail = [&](const std::string& why) {
        // error may be null; the caller then learns only that the name is no good.
        if (error)
            *error = "output '" + text + "' " + why;
        return false;
    };
    int fields = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Text goes to before until a field has been read, and to after from then on.
        std::string& part = fields ? after : before;
        if (text[i] != '%') {
            part += text[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '%') {
            part += '%';
            i = j;
            continue;
        }
        // The zero is taken off before the width is read: "%04d" gives zero padding and width 4,
        // "%4d" pads with spaces, and "%0d" has width 0 and so no padding.
        bool zero = j < text.size() && text[j] == '0';
        if (zero)
            ++j;
        int w = 0, digits = 0;
        // Reads at most three digits and refuses three below, so w cannot overflow and a width is
        // at most 99: "%99d" passes and "%100d" does not.
        while (j < text.size() && isDigit(text[j]) && digits < 3) {
            w = w * 10 + (text[j] - '0');
            ++j;
            ++digits;
        }
        // j is at the end of the text when the name stops inside a field, as in "frame%"; that
        // test must come before text[j] is read.
        if (digits > 2 || j >= text.size() || (text[j] != 'd' && text[j] != 'i'))
            return fail("has a '%' that is not a frame number field such as %d or %04d (write %% for a '%')");
        if (++fields > 1)
            return fail("has more than one frame number field");
        zeroPad = zero;
        width = w;
        // Leaves i on the field's letter, and the loop's own step then moves past it.
        i = j;
    }
    // Without a field every frame would go to the same file name.
    if (fields == 0)
        return fail("needs a frame number field such as %04d: several frames are written");
    return true;
}

std::string OutputName::forFrame(int number) const
{
    // A name that is not numbered comes back untouched, so a "%%" in it stays two signs; only the
    // numbered form turns it into one.
    if (!numbered)
        return given;
    std::string digits = std::to_string(number);  // frames count from 1: no sign
    std::string pad;
    // The width is a minimum and cuts nothing: with %04d frame 7 becomes "0007" and frame 12345
    // stays "12345". The test also keeps the unsigned subtraction from wrapping.
    if (static_cast<std::size_t>(width) > digits.size())
        pad.assign(static_cast<std::size_t>(width) - digits.size(), zeroPad ? '0' : ' ');
    return before + pad + digits + after;
}

// The output formats and the control names come from their tables and follow them by themselves.
// The option texts are written by hand, defaults such as 340x296 and 95 included, so they must be
// changed together with the values they describe.
std::string helpText()
{
    std::string text =
        "Usage: talven-modeler [POSITION-FILE]\n"
        "       talven-modeler -o OUT [-o OUT...] [OPTION...] [POSITION-FILE...]\n"
        "       talven-modeler -o OUT [-o OUT...] [OPTION...] --animation FILE\n"
        "       talven-modeler --model ROBOT.urdf [-o OUT...] [OPTION...]\n"
        "       talven-modeler [ROBOT.urdf | ROBOT-POSE.pos]\n"
        "\n"
        "Shape an articulated figure or a seeded tree. With no output, open the\n"
        "windows (with POSITION-FILE opened as File > Open Position File does).\n"
        "With -o, open no window and need no display: write each output for the\n"
        "start-up state, or for each position file, and exit.\n"
        "\n"
        "Options:\n"
        "  -o, --output FILE       write FILE (repeatable); its extension picks what:\n";
    for (const OutputFormat& f : outputFormats()) {
        std::string line = std::string("                            ") + f.extension;
        // Pads the line so that the descriptions start in one column; resize would also cut a line
        // longer than 38.
        line.resize(38, ' ');
        text += line + f.description + "\n";
    }
    text +=
        "      --preset NAME       apply a preset (controls 4 to 33) after the position\n"
        "                          files, before --set; --list-presets names them\n"
        "      --set INDEX=VALUE   set one control, by its index or its name (listed\n"
        "      --set \"NAME=VALUE\"  below), after the position files: \"Tree Seed=7\"\n"
        "      --size WxH          image size and scene aspect ratio (340x296, the view's)\n"
        "      --jpeg-quality N    JPEG quality, 1 to 100 (95)\n"
        "      --style STYLE       normal, flat or wireframe (normal)\n"
        "      --quality LEVEL     high, medium, low or poor (medium)\n"
        "      --frames N          with two or more position files: N frames spread\n"
        "                          evenly from the first file to the last; with an\n"
        "                          animation, N frames from its start to its end\n"
        "      --animation FILE    render the animation file FILE (.anim) frame by frame\n"
        "      --key-times T,...   the position files are an animation's keys at these\n"
        "                          seconds (increasing, one per file; 0,1,2,...)\n"
        "      --interpolation M   linear, smooth or step from key to key (linear)\n"
        "      --fps F             an animation's frames per second (24, or its file's),\n"
        "                          and a video's\n"
        "      --frame-range A-B   write frames A to B only (from 1, numbered as in the\n"
        "                          whole run) of the per-frame outputs\n"
        "      --crf N             a video's constant quality, lower is better\n"
        "                          (H.264 18, VP9 31)\n"
        "      --samples N         1, 2, 4 or 8 samples a pixel: smooth edges (1)\n"
        "  -j, --jobs N            draw frames in N processes at once (one a core)\n"
        "      --frame-model       move each frame's camera, after --preset and --set,\n"
        "                          so the whole model fits the picture (as View >\n"
        "                          Frame Model); .pos and .ray outputs get that camera\n"
        "      --pick X,Y          print the part at the pixel X,Y of the picture (from\n"
        "                          its top left), a tab, and the control that turns it,\n"
        "                          or 'none' (repeatable; needs no output)\n"
        "      --reach PART=X,Y,Z  pose PART's joints so that its origin goes to the\n"
        "                          world point X,Y,Z, or as near as it can, before\n"
        "                          the outputs; prints the distance left\n"
        "      --model ROBOT.urdf  show the robot of a URDF file instead of the figure;\n"
        "                          its joints are controls after the four placement\n"
        "                          ones, named by the joints (--set \"elbow=45\", degrees\n"
        "                          for angles, metres for sliding joints)\n"
        "      --package-path NAME=DIR  where package://NAME/ of the URDF's meshes is\n"
        "                          (repeatable; before the folders above the URDF and\n"
        "                          ROS_PACKAGE_PATH)\n"
        "      --trajectory FILE.csv  a loaded model's keys from a robot log: a header\n"
        "                          \"time,JOINT,...\", then rows of seconds and joint\n"
        "                          values in radians and metres (with one position\n"
        "                          file, from its pose and camera); a .csv output\n"
        "                          writes a run's frames in the same form\n"
        "      --list-controls     print the shown model's controls, one a line (index,\n"
        "                          name, minimum, maximum, start value, unit; tabs\n"
        "                          between), and exit\n"
        "      --list-presets      print the presets' names, one a line, and exit\n"
        "  -h, --help              print this help and exit\n"
        "      --version           print the version and exit\n"
        "\n"
        "Several position files give one frame each, in order. With --frames the\n"
        "camera and every control go linearly from file to file, but \"Tree Seed\"\n"
        "keeps the earlier file's value until the next file is reached. With more\n"
        "than one frame every per-frame output name holds one frame number field,\n"
        "%d or %04d (as in frame-%04d.png; %% for a '%'); frames count from 1.\n"
        "\n"
        "An animation (--animation, or position files with --key-times,\n"
        "--interpolation or --fps) is rendered at its frame rate: frame k at k/F\n"
        "seconds, up to its last key; every per-frame output name holds a field.\n"
        "A .anim output is written once for the whole run, under its name as\n"
        "given: the animation, or the position files as its keys. --set holds in\n"
        "every frame and every key written. A .glb output of an animation whose\n"
        "name has no field is one animated glTF file of the whole run.\n"
        "A video (.mp4, .webm, .gif) is written the same way, at --fps or the\n"
        "animation's rate (24). Every output is the same whatever -j is.\n"
        "\n"
        "Controls (INDEX NAME):\n";
    // Two controls to a line: an even index is padded to column 38 and waits for the odd one after
    // it. A last even index has no partner and takes the other branch, so the list still ends with
    // a line break.
    for (int i = 0; i < BoxModelControl::NumControls; ++i) {
        std::string line = std::string(i < 10 ? "   " : "  ") + std::to_string(i) + " ";
        line += controlTable[i].name;
        if (i % 2 == 0 && i + 1 < BoxModelControl::NumControls) {
            line.resize(38, ' ');
            text += line;
        } else {
            text += line + "\n";
        }
    }
    text +=
        "\n"
        "Exit status: 0 when done, 1 when a file cannot be read or written,\n"
        "2 on a usage error.\n";
    return text;
}

const char* usageHint()
{
    return "Try 'talven-modeler --help' for more information.";
}

// Lists the presets of the model shown at the time of the call, so a model named on the command
// line has to be opened first.
std::string presetListText()
{
    std::string text;
    for (const std::string& name : shownPresetNames())
        text += name + "\n";
    return text;
}

// Returns 0, or the exit status to end with after printing the cause itself. The order matters:
// the model's name is found, the model is loaded, and only then are the --set names looked up
// among its controls.
int openCommandLineModel(CommandLine& c)
{
    std::string model = c.model;
    // A model given by name comes first. Otherwise the first position file is asked, or the
    // animation when there are no position files; later position files are not asked. If the name
    // is still empty after that, nothing is loaded and the model shown stays.
    if (model.empty() && (!c.positionFiles.empty() || !c.animation.empty())) {
        std::string cause;
        if (!modelOfFile(c.positionFiles.empty() ? c.animation : c.positionFiles.front(), &model, &cause)) {
            printLine("talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
    }
    if (!model.empty()) {
        ModelLoadOptions options;
        options.packagePaths = c.packagePaths;
        std::string cause;
        if (!loadModelFile(model, options, &cause)) {
            printLine("talven-modeler: %s\n", cause.c_str());
            return kExitFailure;
        }
    }
    // shownModel() is now the model of the run, so a name left at -1 during parsing is either
    // found or truly unknown. That is a mistake on the command line and returns the usage status,
    // while a file that cannot be read returns the failure status.
    for (ControlSetting& s : c.settings) {
        std::string why;
        if (!resolveSetting(s, shownModel().controls(), &why)) {
            printLine("talven-modeler: %s\n%s\n", why.c_str(), usageHint());
            return kExitUsage;
        }
    }
    return 0;
}

std::string controlListText()
{
    // A name with a tab or a line break would spoil the one-line, tab-separated form. The
    // backslash is escaped too, so that a name holding a real tab and one holding a backslash and
    // a 't' remain different in the output.
    auto escaped = [](const std::string& name) {
        std::string out;
        for (char ch : name) {
            if (ch == '\t')
                out += "\\t";
            else if (ch == '\n')
                out += "\\n";
            else if (ch == '\\')
                out += "\\\\";
            else
                out += ch;
        }
        return out;
    };
    // Held until the function returns, so that the numbers below get a decimal point whatever the
    // user's locale is.
    CNumericLocale locale;
    std::string text;
    const std::vector<ModelControl>& controls = shownModel().controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ModelControl& c = controls[i];
        char numbers[160];
        // %g writes six significant digits and about 13 characters at most, so three numbers and
        // four tabs fit well within the buffer. The name and the unit can be of any length and are
        // therefore added outside it.
        std::snprintf(numbers, sizeof numbers, "\t%g\t%g\t%g\t", c.minimum, c.maximum, c.start);
        text += std::to_string(i) + "\t" + escaped(c.name) + numbers + c.unit + "\n";
    }
    return text;
}

std::string versionText()
{
    return std::string("talven-modeler ") + TALVEN_VERSION;
}
