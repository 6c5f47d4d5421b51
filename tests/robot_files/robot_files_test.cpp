// The files of a loaded model, with no display: position files, animation
// keys, trajectories and sessions name the model and each control by name,
// read strictly and round-trip exactly, names that need escaping included.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "app/model_presets.h"
#include "app/session_store.h"
#include "commands/animation_file.h"
#include "commands/model_files.h"
#include "commands/position_file.h"
#include "commands/trajectory_file.h"
#include "model/animation.h"
#include "model/control_values.h"
#include "model/model.h"
#include "support/output_capture.h"
#include "view/orbit_camera.h"

namespace {

// Each object owns one new folder and removes it, with all it holds, when it goes. The fixture has
// one as a member, so no test sees another's files.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/talven-robot-files-XXXXXX";
        if (mkdtemp(name))
            dir = name;
    }
    ~TempFolder() { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the path is given back.
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

private:
    std::string dir;
};

std::string named() { return std::string(TALVEN_ROBOT_FILES_FIXTURES) + "/named.urdf"; }

// A newline inside a quoted field splits too, so a trajectory header holding the joint
// "slide\nline" counts as two lines here.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Read as binary, so that comparing two files compares their exact bytes.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture whose joints are named "the \"shoulder\" joint",
// "elbow\ttab,comma\\back" and "slide\nline" is the shown model.
class RobotFilesTest : public testing::Test {
protected:
    // The seven controls are the four of the placement, then shoulder, elbow and slide at 4, 5 and
    // 6, the indices used throughout. The model is shown process-wide, so TearDown has to put the
    // built-in one back.
    void SetUp() override
    {
        std::string cause;
        ASSERT_TRUE(loadModelFile(named(), ModelLoadOptions(), &cause)) << cause;
        ASSERT_EQ(shownModel().controls().size(), 7u);
    }
    void TearDown() override { showBuiltInModel(); }

    // Values no short decimal text holds.
    static std::vector<double> awkwardValues()
    {
        // Negative zero is here for its sign, which == cannot see, and nextafter gives the last
        // double below 100, which a text with too few digits would turn into 100.
        return {0.1, 1.0 / 3, -0.0, 1.25, 1e-300, std::nextafter(100.0, 0.0), -2.0 / 3, 0.0999999999999999};
    }

    TempFolder dir;
};

TEST(QuotedNameTest, EveryNameRoundTripsAndABrokenOneIsRefused)
{
    // The last name is a backslash, a quote, a backslash and the letter n. It must come back as
    // those four characters and not with a newline in it.
    for (std::string name : {"", "plain", "with space", "a \"quoted\" one", "tab\there", "new\nline", "back\\slash",
                             "cr\rlf", "ends with \\", "\\\"\\n"}) {
        std::string text = quotedName(name) + " rest";
        // The files are read line by line, so a raw newline in a name would break its line in two;
        // tabs and carriage returns are escaped as well.
        EXPECT_EQ(text.find_first_of("\t\n\r"), std::string::npos) << text;
        std::size_t at = 0;
        std::string read;
        // The reader moves the position past the closing quote and no farther, which is why "
        // rest" must remain with its space.
        ASSERT_TRUE(readQuotedName(text, at, &read)) << text;
        EXPECT_EQ(read, name);
        EXPECT_EQ(text.substr(at), " rest");
    }
    // In turn: no closing quote, an unknown escape, a raw tab, no opening quote, and an escape cut
    // off by the end of the text.
    for (std::string text : {"\"unterminated", "\"bad \\x escape\"", "\"raw\ttab\"", "no quote", "\"ends \\"}) {
        std::size_t at = 0;
        std::string read;
        EXPECT_FALSE(readQuotedName(text, at, &read)) << text;
    }
}

TEST_F(RobotFilesTest, APositionFileRoundTripsEveryControlByNameBitForBit)
{
    ControlValues values;
    std::vector<double> v = startControlValues();
    std::vector<double> awkward = awkwardValues();
    // The seven controls take the first seven values in order, so Z Position gets -0.0 and the
    // elbow the double just below 100.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = awkward[i % awkward.size()];
    values.assign(v);
    OrbitCamera camera;
    camera.setElevation(0.3f);
    camera.setAzimuth(-1.1f);
    camera.setDolly(-7.123457f);
    camera.setLookAt(0.1f, 0.2f, 1e-7f);

    std::filesystem::create_directories(dir.file("poses"));
    std::string path = dir.file("poses/a pose.pos");
    ASSERT_TRUE(writePositionFile(path.c_str(), camera, values).ok);
    std::string text = readAll(path);
    // rfind with position 0 matches only at the very start, so this checks how the file begins.
    EXPECT_EQ(text.rfind("talven-modeler position 1\nmodel \"", 0), 0u) << text;
    // These three check the spelling in the file itself. A round trip alone would also pass if
    // writer and reader shared some other escaping.
    EXPECT_NE(text.find("control \"the \\\"shoulder\\\" joint\" "), std::string::npos) << text;
    EXPECT_NE(text.find("control \"elbow\\ttab,comma\\\\back\" "), std::string::npos) << text;
    EXPECT_NE(text.find("control \"slide\\nline\" "), std::string::npos) << text;

    OrbitCamera readCamera;
    ControlValues readValues;
    std::string cause;
    ASSERT_EQ(readPositionFile(path.c_str(), readCamera, readValues, &cause), PositionReadResult::Applied) << cause;
    ASSERT_EQ(readValues.values().size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(readValues.value(static_cast<int>(i)), v[i]) << i;
        // -0.0 == 0.0 is true, so a lost sign passes the line above and only this one catches it.
        EXPECT_EQ(std::signbit(readValues.value(static_cast<int>(i))), std::signbit(v[i])) << i;
    }
    // Pose::of turns each camera into the same seven numbers, which must then be equal with no
    // tolerance.
    Pose before = Pose::of(camera, v), after = Pose::of(readCamera, readValues.values());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(before.camera[i], after.camera[i]) << i;

    // Written into the same folder as the first file, because the model line holds a path relative
    // to the file; from another folder the text would differ.
    std::string again = dir.file("poses/again.pos");
    ASSERT_TRUE(writePositionFile(again.c_str(), readCamera, readValues).ok);
    EXPECT_EQ(readAll(again), text);
}

TEST_F(RobotFilesTest, AFileFindsItsModelBesideItThenByItsAbsolutePath)
{
    std::filesystem::create_directories(dir.file("a/poses"));
    std::filesystem::copy_file(named(), dir.file("a/robot.urdf"));
    std::string pos = dir.file("a/poses/p.pos");
    // The relative path starts from the position file's folder: from a/poses, the model in a is
    // one step up.
    ModelReference r = referenceTo(dir.file("a/robot.urdf"), pos);
    EXPECT_EQ(r.relative, "../robot.urdf");
    EXPECT_EQ(r.absolute, dir.file("a/robot.urdf"));
    // The smallest file that names a model: version, model and camera, with no control lines.
    std::ofstream(pos) << kModelPositionVersionLine << "\n" << modelLine(r) << "\ncamera 0 0 -20 0 0 0 0\n";

    std::string model, cause;
    ASSERT_TRUE(modelOfFile(pos, &model, &cause)) << cause;
    EXPECT_EQ(model, dir.file("a/robot.urdf"));

    // The folder moved with its model: the relative path finds it.
    std::filesystem::rename(dir.file("a"), dir.file("moved"));
    // After the rename nothing is left at the absolute path, so only "../robot.urdf", taken from
    // moved/poses, can succeed.
    ASSERT_TRUE(modelOfFile(dir.file("moved/poses/p.pos"), &model, &cause)) << cause;
    EXPECT_EQ(model, dir.file("moved/robot.urdf"));

    // The file alone moved: the absolute path, while the model is there.
    std::filesystem::create_directories(dir.file("a"));
    // The rename took the model away, so a copy is put back where the absolute path points. From
    // alone.pos the relative path leads out of the temporary folder, to no model.
    std::filesystem::copy_file(named(), dir.file("a/robot.urdf"));
    std::filesystem::copy_file(dir.file("moved/poses/p.pos"), dir.file("alone.pos"));
    ASSERT_TRUE(modelOfFile(dir.file("alone.pos"), &model, &cause)) << cause;
    EXPECT_EQ(model, dir.file("a/robot.urdf"));

    // With this copy gone both routes fail for alone.pos, and the message has to name the position
    // file, not just the model.
    std::filesystem::remove(dir.file("a/robot.urdf"));
    EXPECT_FALSE(modelOfFile(dir.file("alone.pos"), &model, &cause));
    EXPECT_NE(cause.find(dir.file("alone.pos")), std::string::npos) << cause;
    EXPECT_NE(cause.find("is not found"), std::string::npos) << cause;

    // A built-in model's file names none.
    std::ofstream(dir.file("figure.pos")) << "0 0 -20 0 0 0 0\n0 1\n";
    ASSERT_TRUE(modelOfFile(dir.file("figure.pos"), &model, &cause));
    EXPECT_EQ(model, "");
}

TEST_F(RobotFilesTest, AnEditedModelStillOpensTheFile)
{
    std::string path = dir.write("edited.pos", std::string(kModelPositionVersionLine) + "\n" +
                                                   modelLine(referenceTo(named(), "")) +
                                                   "\ncamera 0 0 -20 0 0 0 0\n"
                                                   "control \"a joint the model lost\" 12\n"
                                                   "control \"slide\\nline\" 0.05\n");
    ControlValues values;
    // No start value is 99, so a control that the reader left alone would show in the last check.
    values.assign(std::vector<double>(7, 99.0));
    OrbitCamera camera;
    std::string cause;
    // The unknown name is reported on stderr while the read still succeeds, so the message is
    // captured here and not looked for in cause.
    OutputCapture err(stderr);
    ASSERT_EQ(readPositionFile(path.c_str(), camera, values, &cause), PositionReadResult::Applied) << cause;
    std::string said = err.take();
    EXPECT_EQ(said, "talven-modeler: " + path + ": line 4: no control is named \"a joint the model lost\" in the "
                                                "model; skipped\n");
    std::vector<double> expected = startControlValues();
    // Only the slide, control 6, is both named in the file and present in the model.
    expected[6] = 0.05;
    EXPECT_EQ(values.values(), expected) << "a control the file does not name keeps its start value";
}

TEST_F(RobotFilesTest, APositionFileIsReadStrictlyAndNamesTheLine)
{
    const std::string head = std::string(kModelPositionVersionLine) + "\n" + modelLine(referenceTo(named(), "")) + "\n";
    const std::string camera = "camera 0 0 -20 0 0 0 0\n";
    // The value 1e39 is a finite double but too large for a float, and is refused in the camera
    // line. The case with a NUL gives its length, 18, because the string would otherwise end at
    // the NUL. A last line without its newline is refused even when it reads well, as a file cut
    // short would look like that.
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {"talven-modeler position 2\n", "line 1: version '2' is not known"},
        {std::string(kModelPositionVersionLine) + "\ncamera 0 0 -20 0 0 0 0\n", "line 2: the model line"},
        {std::string(kModelPositionVersionLine) + "\nmodel \"\" \"relative.urdf\"\n" + camera,
         "line 2: the model's second path must be absolute"},
        {head + "camera 0 0 -20 0 0 0\n", "line 3: the camera line"},
        {head + "camera 0 0 nan 0 0 0 0\n", "line 3: the camera line"},
        {head + "camera 0 0 -20 0 0 0 1e39\n", "line 3: the camera line"},
        {head, "line 3: the file ends where the camera line is expected"},
        {head + camera + "control \"Scale\" inf\n", "line 4: the value of control \"Scale\" must be a finite number"},
        {head + camera + "control \"Scale\" 1\ncontrol \"Scale\" 2\n", "line 5: control \"Scale\" is given twice"},
        {head + camera + "control Scale 1\n", "line 4: a control line"},
        {head + camera + "control \"Scale\" 1", "line 4: the line does not end"},
        {head + camera + "control \"Scale\" 1\r\n", "line 4: the line ends in a carriage return"},
        {head + camera + std::string("control \"Sc\0le\" 1\n", 18), "line 4: the line holds a NUL byte"},
        {head + camera + "\n", "line 4: a control line"},
    };
    for (const auto& c : cases) {
        std::string path = dir.write("bad.pos", c.text);
        ControlValues values;
        values.assign(std::vector<double>(7, 5.0));
        OrbitCamera camera0;
        std::string cause;
        // BadCamera is the result for every case here, bad control lines and versions included;
        // the cause tells them apart.
        EXPECT_EQ(readPositionFile(path.c_str(), camera0, values, &cause), PositionReadResult::BadCamera) << c.text;
        // Only the start of the message is compared, so the words after it may change without
        // touching this table.
        EXPECT_EQ(cause.rfind(path + ": " + c.said, 0), 0u) << cause;
        EXPECT_EQ(values.values(), std::vector<double>(7, 5.0)) << "nothing changes: " << c.text;
    }
}

TEST_F(RobotFilesTest, AnimationKeysRoundTripByName)
{
    Animation keys;
    keys.setFps(30);
    std::vector<double> v = startControlValues();
    OrbitCamera camera;
    camera.setDolly(-3.3f);
    std::vector<double> awkward = awkwardValues();
    for (int k = 0; k < 3; ++k) {
        // Only the joints vary, each key starting one value further on: key 0 takes awkward values
        // 4, 5, 6, key 1 takes 5, 6, 7, and key 2 takes 6, 7, 0.
        for (std::size_t i = 4; i < v.size(); ++i)
            v[i] = awkward[(i + static_cast<std::size_t>(k)) % awkward.size()];
        // The keys lie at 0, 0.7 and 1.4 seconds, with only the middle one Smooth, so a mode read
        // into the wrong key would show.
        keys.putKey(Key{k * 0.7, k == 1 ? Interpolation::Smooth : Interpolation::Linear, Pose::of(camera, v)});
    }
    std::string path = dir.file("keys.anim");
    ASSERT_TRUE(writeAnimationFile(path.c_str(), keys).ok);
    std::string text = readAll(path);
    EXPECT_EQ(text.rfind("talven-modeler animation 1\n" + modelLine(referenceTo(named(), path)) +
                             "\nfps 30\nkey 0 linear\ncamera ",
                         0),
              0u)
        << text.substr(0, 300);

    Animation read;
    std::string cause;
    ASSERT_TRUE(readAnimationFile(path.c_str(), read, &cause)) << cause;
    ASSERT_EQ(read.keyCount(), 3);
    for (int k = 0; k < 3; ++k) {
        // Compared exactly: 0.7 has no exact binary form, so the file must hold enough digits to
        // give the same double back.
        EXPECT_EQ(read.key(k).time, keys.key(k).time);
        EXPECT_EQ(read.key(k).mode, keys.key(k).mode);
        EXPECT_EQ(read.key(k).state.controls, keys.key(k).state.controls) << k;
    }
    std::string again = dir.file("again.anim");
    ASSERT_TRUE(writeAnimationFile(again.c_str(), read).ok);
    // Compared from the fps line on. Both files lie in one folder and name the same model, so the
    // position found in the first text fits the second too.
    EXPECT_EQ(readAll(again).substr(text.find("\nfps")), text.substr(text.find("\nfps")));

    // A key's bad line is named; the keys are left as they were.
    std::string bad = text;
    // The 16 characters replaced are the keyword, the quoted name and the space after it. The old
    // number stays behind the x, so the value becomes a word such as x1.
    bad.replace(bad.find("control \"Scale\" "), 16, "control \"Scale\" x");
    std::string badPath = dir.write("bad.anim", bad);
    EXPECT_FALSE(readAnimationFile(badPath.c_str(), read, &cause));
    EXPECT_NE(cause.find(badPath + ": line "), std::string::npos) << cause;
    // The first match lies in the first key, so the message counts keys from 1, while key(k)
    // counts from 0.
    EXPECT_NE(cause.find("key 1"), std::string::npos) << cause;
    EXPECT_EQ(read.keyCount(), 3);
}

TEST_F(RobotFilesTest, ATrajectoryRoundTripsInTheJointsOwnUnits)
{
    const Model& model = shownModel();
    std::string header = trajectoryHeader(model);
    // The trajectory quotes names the CSV way: inner quotes are doubled, and the tab, newline and
    // backslash stand as they are, unlike the backslash escapes of position files. The placement
    // controls get no column.
    EXPECT_EQ(header, "time,\"the \"\"shoulder\"\" joint\",\"elbow\ttab,comma\\back\",\"slide\nline\"\n");

    // A log's radians and metres in, degrees in the controls, the same rows out.
    std::mt19937_64 random(27);
    // The seed is fixed, so each run draws the same numbers.
    std::uniform_real_distribution<double> angle(-M_PI, M_PI), slide(0, 0.1);
    // to_chars without a precision gives the shortest text that reads back as the same double, so
    // the text itself loses nothing. It writes no terminator, hence the string is built from the
    // returned end pointer.
    auto shortest = [](double v) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
    };
    std::string text = header;
    std::vector<double> shoulder;
    for (int r = 0; r < 500; ++r) {
        shoulder.push_back(angle(random));
        text += shortest(r * 0.01) + "," + shortest(shoulder.back()) + "," + shortest(angle(random)) + "," +
                shortest(slide(random)) + "\n";
    }
    // The base pose supplies the camera and every control that the trajectory has no column for.
    Pose base = Pose::of(OrbitCamera(), startControlValues());
    Animation read;
    std::string cause;
    ASSERT_TRUE(parseTrajectoryText(text, "t.csv", model, base, read, &cause)) << cause;
    ASSERT_EQ(read.keyCount(), 500);
    for (int r = 0; r < 500; ++r) {
        EXPECT_EQ(read.key(r).mode, Interpolation::Linear);
        // Radians in the file become degrees in the control: pi / 2 would be 90.
        EXPECT_NEAR(read.key(r).state.controls[4], shoulder[static_cast<std::size_t>(r)] * 180 / M_PI, 1e-12);
    }
    // Two radians a rounding apart can make the same degrees: the rows
    // written give those degrees back exactly, and a second round trip
    // gives the same text.
    auto rowsOf = [&](const Animation& a) {
        // Writes a whole trajectory back from the keys; trajectoryRow turns the degrees into
        // radians again.
        std::string out = header;
        for (int r = 0; r < a.keyCount(); ++r)
            out += trajectoryRow(model, a.key(r).time, a.key(r).state.controls);
        return out;
    };
    std::string again = rowsOf(read);
    Animation reread;
    ASSERT_TRUE(parseTrajectoryText(again, "t.csv", model, base, reread, &cause)) << cause;
    for (int r = 0; r < 500; ++r)
        EXPECT_EQ(reread.key(r).state.controls, read.key(r).state.controls) << r;
    EXPECT_EQ(rowsOf(reread), again);
    std::vector<std::string> in = lines(text), out = lines(again);
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 2; i < in.size(); ++i) {
        // The text after the first comma starts with the shoulder, and stod stops at the next
        // comma.
        double a = std::stod(in[i].substr(in[i].find(',') + 1)), b = std::stod(out[i].substr(out[i].find(',') + 1));
        // Going to degrees and back may round, so the bound is relative: for 1 radian it is about
        // 9e-16.
        EXPECT_LE(std::abs(a - b), 4 * std::abs(a) * std::numeric_limits<double>::epsilon()) << in[i] << " / " << out[i];
    }

    // A joint left out holds its start value; spaces and CR LF as logs have them.
    ASSERT_TRUE(parseTrajectoryText("time , \"slide\nline\"\r\n 5, 0.02\r\n5.5,0.04\r\n", "t.csv", model, base, read,
                                    &cause))
        << cause;
    ASSERT_EQ(read.keyCount(), 2);
    EXPECT_EQ(read.key(0).time, 0) << "times count from the first row's";
    // The rows at 5 and 5.5 become 0 and 0.5, all exact in binary, so no tolerance is needed.
    EXPECT_EQ(read.key(1).time, 0.5);
    // The slide is in metres in both the file and the control, so its value passes unchanged.
    EXPECT_EQ(read.key(1).state.controls[6], 0.04);
    EXPECT_EQ(read.key(1).state.controls[4], 0);
}

TEST_F(RobotFilesTest, ATrajectoryIsReadStrictlyAndNamesTheLine)
{
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {"", "t.csv: the file is empty"},
        {"seconds,Scale\n", "t.csv: line 1: the header must start with the column \"time\""},
        {"time,wrist\n0,1\n", "t.csv: line 1: column 2 \"wrist\" names no moving joint of the model"},
        {"time,Scale\n0,1\n", "t.csv: line 1: column 2 \"Scale\" names no moving joint"},
        {"time,\"slide\nline\",\"slide\nline\"\n", "t.csv: line 1: the joint \"slide\\nline\" has two columns"},
        {"time,\"slide\nline\"\n0,0.01\n1\n", "t.csv: line 4: the row has 1 of the 2 fields"},
        {"time,\"slide\nline\"\n0,0.01,3\n", "t.csv: line 3: the row has more fields than the header"},
        {"time,\"slide\nline\"\n0,0.01\n0,0.02\n", "t.csv: line 4: the time 0 does not come after"},
        {"time,\"slide\nline\"\n1,0.01\n0.5,0.02\n", "t.csv: line 4: the time 0.5 does not come after"},
        {"time,\"slide\nline\"\n0,nan\n", "t.csv: line 3: the value 'nan' of \"slide\\nline\" is not a finite number"},
        {"time,\"slide\nline\"\n0,1e999\n", "t.csv: line 3: the value '1e999'"},
        {"time,\"slide\nline\"\ninf,0\n", "t.csv: line 3: the time 'inf' is not a finite number"},
        {"time,\"slide\nline\"\n0,0.01", "t.csv: line 3: the line does not end"},
        {"time,\"slide\nline\"\n", "t.csv: the file has a header and no row"},
        {"time,\"open\n", "t.csv: line 1: a quoted field does not end"},
        {"time,ab\"c\n", "t.csv: line 1: a quote inside a field"},
        {"time,\"slide\nline\"\n0,1e9\n1e6,0\n", "t.csv: line 4: the time 1e6 makes more than"},
    };
    Pose base = Pose::of(OrbitCamera(), startControlValues());
    for (const auto& c : cases) {
        Animation read;
        // One key is put in beforehand, so a parser that cleared or filled the animation before it
        // found the error would be caught.
        read.putKey(Key{0, Interpolation::Step, base});
        std::string cause;
        EXPECT_FALSE(parseTrajectoryText(c.text, "t.csv", shownModel(), base, read, &cause)) << c.text;
        EXPECT_EQ(cause.rfind(c.said, 0), 0u) << cause;
        EXPECT_EQ(read.keyCount(), 1) << "the keys as they were";
    }
}

TEST_F(RobotFilesTest, TheModelsPresetsThenTheUsersOwnKeptPerModel)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // setenv has run.
    std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);

    std::vector<double> controls = startControlValues();
    controls[0] = 2;  // X Position: a preset never moves the placement
    std::string cause;
    ASSERT_EQ(findShownPreset("Center Pose", controls, &cause), PresetLookup::Found);
    // The 2 and the rest of the placement stay in front; only the three joints come from the
    // preset.
    EXPECT_EQ(controls, (std::vector<double>{2, 0, 0, 1, 0, 0, 0.05}));
    ASSERT_EQ(findShownPreset("Zero Pose", controls, &cause), PresetLookup::Found);
    EXPECT_EQ(controls, (std::vector<double>{2, 0, 0, 1, 0, 0, 0}));
    // Two copies of one start, so that a difference can come only from the two lookups.
    std::vector<double> a = controls, b = controls;
    ASSERT_EQ(findShownPreset("Random Pose", a, &cause), PresetLookup::Found);
    ASSERT_EQ(findShownPreset("Random Pose", b, &cause), PresetLookup::Found);
    EXPECT_NE(a, b) << "a new pose each time";
    const std::vector<ModelControl>& table = shownModel().controls();
    // Starts at 4, past the placement, which the preset leaves alone.
    for (std::size_t i = 4; i < table.size(); ++i) {
        EXPECT_GE(a[i], table[i].minimum);
        EXPECT_LE(a[i], table[i].maximum);
    }
    EXPECT_EQ(findShownPreset("Conifer", controls, &cause), PresetLookup::Unknown) << "the tree's are not the robot's";

    // The user's own, kept as the model's position file in its own folder.
    UserPresets mine = shownModelPresets();
    // The folder's name begins with the model file's own name, "named", and a dash; what follows
    // is not checked.
    EXPECT_EQ(mine.directory().rfind(dir.file("config/talven-modeler/presets/models/named-"), 0), 0u)
        << mine.directory();
    std::vector<double> pose = startControlValues();
    // One third needs all its digits to come back equal after the save.
    pose[5] = 1.0 / 3;
    pose[6] = 0.0625;
    ASSERT_TRUE(mine.save("tip out", OrbitCamera(), pose, &cause)) << cause;
    // The three poses offered for the model come first, then the user's own.
    EXPECT_EQ(shownPresetNames(), (std::vector<std::string>{"Zero Pose", "Center Pose", "Random Pose", "tip out"}));
    // The nines must all be replaced, while the 2 must stay although the pose was saved with
    // another X Position.
    controls = std::vector<double>{2, 0, 0, 1, 9, 9, 9};
    ASSERT_EQ(findShownPreset("tip out", controls, &cause), PresetLookup::Found) << cause;
    EXPECT_EQ(controls, (std::vector<double>{2, 0, 0, 1, 0, 1.0 / 3, 0.0625}));
    showBuiltInModel();
    // The lookup follows the shown model: the same name finds nothing once the built-in model is
    // back.
    EXPECT_EQ(findShownPreset("tip out", controls, &cause), PresetLookup::Unknown) << "the robot's own only";

    // A variable that was not set before is removed, since an empty one is not the same as none.
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RobotFilesTest, ASessionKeepsTheModelAndEveryControlByName)
{
    SessionState s = SessionState::of(OrbitCamera(), startControlValues(), DrawMode::Wireframe, Quality::Low);
    s.model = named();
    // The names go in table order, so names[i] belongs to pose.controls[i].
    for (const ModelControl& c : shownModel().controls())
        s.names.push_back(c.name);
    s.pose.controls[5] = 1.0 / 3;
    // The animation is a text of several lines with quotes of its own, and has to survive being
    // held inside the session's text.
    s.animation = "talven-modeler animation 1\nmodel \"\" \"/x.urdf\"\nfps 24\n";
    SessionState read;
    std::string why;
    ASSERT_TRUE(parseSessionText(sessionText(s), &read, &why)) << why;
    EXPECT_EQ(read.model, s.model);
    EXPECT_EQ(read.names, s.names);
    EXPECT_EQ(read.pose.controls, s.pose.controls);
    EXPECT_EQ(read.animation, s.animation);
    // Writing what was read must give the same text, which also covers the fields not compared one
    // by one above.
    EXPECT_EQ(sessionText(read), sessionText(s));

    std::string text = sessionText(s);
    // This puts "relative/" in front of the model's path, so it no longer starts at the root, and
    // the session must be refused.
    text.replace(text.find("model \""), 7, "model \"relative/");
    EXPECT_FALSE(parseSessionText(text, &read, &why));
}

}  // namespace
