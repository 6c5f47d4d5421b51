// Hostile robots: each bad file is refused whole with one line naming it,
// and the model shown stays as it was; odd but valid ones open.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/command_line.h"
#include "model/urdf_reader.h"
#include "robot_test_support.h"

using namespace robot_test;

namespace {

// A printf pattern whose one %s is the link's name. The box gives the link something to draw.
const char* kLink = "<link name=\"%s\"><visual><geometry><box size=\"0.1 0.1 0.1\"/></geometry></visual></link>";

std::string link(const std::string& name)
{
    // The pattern's fixed text takes 84 characters and the terminator one, which leaves 171 for
    // the name; snprintf would cut a longer one and break the XML.
    char text[256];
    std::snprintf(text, sizeof text, kLink, name.c_str());
    return text;
}

// Names and inside go into the XML as they are, unescaped. Callers can therefore pass character
// references in a name, and put an origin, axis, limit or mimic in the joint by way of inside.
std::string joint(const std::string& name, const std::string& parent, const std::string& child,
                  const std::string& inside = "", const std::string& type = "revolute")
{
    return "<joint name=\"" + name + "\" type=\"" + type + "\"><parent link=\"" + parent + "\"/><child link=\"" +
           child + "\"/>" + inside + "</joint>";
}

// The body is not checked or closed, so a case can hand over broken or unbalanced elements.
std::string robot(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<robot name=\"r\">" + body + "</robot>\n";
}

// depth open elements, never closed: the parser would recurse once each.
std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<x>";
    return s;
}

// A valid range in radians for joints whose limit is not the point of the case, so that a missing
// limit is not what gets them refused.
const std::string kLimit = "<limit lower=\"-1\" upper=\"1\" effort=\"1\" velocity=\"1\"/>";

// Each case goes through loadModelFile, the whole path from file to shown model, so the test sees
// both the cause and whether the model was replaced.
TEST(RobotHostileTest, EachBadFileIsRefusedWithOneLineNamingItAndNothingChanges)
{
    TempFolder temp;
    struct Case {
        const char* what;
        std::string text;
        const char* says;  // in the cause after "FILE: "; empty: the parser's own words
    } cases[] = {
        {"not URDF", "<html><body/></html>", ""},
        {"not XML", "robot", ""},
        {"a joint naming no link", robot(link("a") + joint("j", "a", "ghost", kLimit)), ""},
        {"two roots", robot(link("a") + link("b")), ""},
        {"a cycle", robot(link("root") + link("a") + link("b") + joint("j1", "a", "b", kLimit) +
                          joint("j2", "b", "a", kLimit)),
         "is on a cycle of joints"},
        {"a non-finite origin", robot(link("a") + link("b") + joint("j", "a", "b", "<origin xyz=\"nan 0 0\"/>" + kLimit)), ""},
        {"an infinite axis", robot(link("a") + link("b") + joint("j", "a", "b", "<axis xyz=\"inf 0 0\"/>" + kLimit)), ""},
        {"a non-finite limit", robot(link("a") + link("b") +
                                     joint("j", "a", "b", "<limit lower=\"-1\" upper=\"nan\" effort=\"1\" velocity=\"1\"/>")),
         ""},
        {"a zero axis", robot(link("a") + link("b") + joint("j", "a", "b", "<axis xyz=\"0 0 0\"/>" + kLimit)),
         "joint \"j\" has a zero axis"},
        {"lower above upper", robot(link("a") + link("b") +
                                    joint("j", "a", "b", "<limit lower=\"1\" upper=\"-1\" effort=\"1\" velocity=\"1\"/>")),
         "joint \"j\" has its lower limit 1 above its upper limit -1"},
        {"a mimic of nothing", robot(link("a") + link("b") + joint("j", "a", "b", kLimit + "<mimic joint=\"x\"/>")),
         "joint \"j\" mimics \"x\", which is not another moving joint"},
        {"mimics in a cycle", robot(link("a") + link("b") + link("c") +
                                    joint("j", "a", "b", kLimit + "<mimic joint=\"k\"/>") +
                                    joint("k", "b", "c", kLimit + "<mimic joint=\"j\"/>")),
         "is on a cycle of mimic joints"},
        {"billion laughs", "<?xml version=\"1.0\"?>\n<!DOCTYPE robot [\n<!ENTITY lol \"lol\">\n"
                           "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n]>\n"
                           "<robot name=\"&lol2;\"><link name=\"a\"/></robot>\n",
         "it declares XML entities, which are not read"},
        {"elements nested past the parser's safe depth",
         robot(link("a") + nested(5000)),
         "its elements nest deeper than 100 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name is rewritten for each case, so the expected prefix of the cause stays
        // the same.
        std::string path = temp.write("bad.urdf", c.text);
        std::string cause;
        std::vector<std::string> notes;
        EXPECT_FALSE(loadModelFile(path, ModelLoadOptions(), &cause, &notes));
        EXPECT_TRUE(shownModel().builtIn()) << "nothing changes";
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(cause.rfind(path + ": ", 0), 0u) << cause;
        EXPECT_EQ(cause.find('\n'), std::string::npos) << cause;
        // Something must follow the path and the two characters of ": ", also where the case
        // leaves the wording to the parser.
        EXPECT_GT(cause.size(), path.size() + 2);
        if (*c.says) {
            EXPECT_NE(cause.find(c.says), std::string::npos) << cause;
        }
    }
}

TEST(RobotHostileTest, LargeFilesFifosAndDevicesAreRefusedWithoutReadingThem)
{
    TempFolder temp;
    // Over 64 MB: refused by its size (a sparse file, nothing to read).
    std::string big = temp.file("big.urdf");
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // One byte past the limit, the smallest size that has to be refused. ftruncate sets the length
    // without writing data, so the file costs almost no disk space.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxUrdfBytes) + 1), 0);
    close(fd);
    std::string fifo = temp.file("robot.urdf");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // reader that opens it in the plain way would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path, says;
    } cases[] = {{big, "it is larger than 64 MB"}, {fifo, "it is not a regular file"}, {"/dev/zero", "it is not a regular file"},
                 {temp.path(), "it is not a regular file"}};
    for (const auto& c : cases) {
        // The steady clock is not moved by changes to the system time, so the two-second bound
        // measures the read alone.
        auto start = std::chrono::steady_clock::now();
        Read r = readRobot(c.path);
        EXPECT_FALSE(r.robot);
        EXPECT_EQ(r.cause, c.path + ": " + c.says);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "a FIFO is never waited for";
    }
}

// A binary STL of n copies of one triangle.
void writeStl(const std::string& path, std::uint32_t n)
{
    // Binary STL is an 80-byte header, a 4-byte triangle count, then 50 bytes a triangle.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    char header[80] = {};
    std::fwrite(header, 1, 80, f);
    std::fwrite(&n, 4, 1, f);
    // The normal (0, 0, 1), then the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0).
    float t[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::uint16_t attribute = 0;
    // The record is packed by hand: 48 bytes of floats and a 2-byte attribute. A struct of the
    // same members would be padded to 52 bytes and shift all later triangles.
    std::vector<char> record(50);
    std::memcpy(record.data(), t, 48);
    std::memcpy(record.data() + 48, &attribute, 2);
    std::vector<char> block;
    for (int i = 0; i < 4096; ++i)
        block.insert(block.end(), record.begin(), record.end());
    // Writes up to 4096 triangles at a time. For n = 1000000 that is 244 full blocks and a last
    // one of 576.
    for (std::uint32_t i = 0; i < n; i += 4096)
        std::fwrite(block.data(), 50, std::min<std::uint32_t>(4096, n - i), f);
    std::fclose(f);
}

// The limit is on triangles drawn, summed over the visuals, not on what the mesh files hold: a
// single file of one million is enough to pass it.
TEST(RobotHostileTest, MeshesOverTwentyMillionTrianglesInAllAreRefused)
{
    TempFolder temp;
    writeStl(temp.file("part.stl"), 1000000);
    std::string visual = "<visual><geometry><mesh filename=\"part.stl\"/></geometry></visual>";
    std::string body = "<link name=\"base\">";
    for (int i = 0; i < 21; ++i)
        body += visual;  // one mesh drawn 21 times: 21 million triangles
    Read r = readRobot(temp.write("heavy.urdf", robot(body + "</link>")));
    EXPECT_FALSE(r.robot);
    EXPECT_EQ(r.cause, temp.file("heavy.urdf") + ": its meshes hold more than 20 million triangles");

    // The same mesh drawn twice, two million triangles, must open, which shows that the mesh
    // itself is not the reason for the refusal.
    std::string light = "<link name=\"base\">" + visual + visual + "</link>";
    Read ok = readRobot(temp.write("light.urdf", robot(light)));
    EXPECT_TRUE(ok.robot) << ok.cause;
}

TEST(RobotHostileTest, AChainTenThousandLinksDeepOpensAndPosesWithoutRecursion)
{
    TempFolder temp;
    std::string body = link("l0");
    const int depth = 10000;
    // Joint i hangs link i on link i - 1, so the chain is as deep as it can be for its size.
    // Continuous joints turn without end and need no limit element.
    for (int i = 1; i <= depth; ++i)
        body += link("l" + std::to_string(i)) +
                joint("j" + std::to_string(i), "l" + std::to_string(i - 1), "l" + std::to_string(i),
                      "<origin xyz=\"0 0 0.001\"/><axis xyz=\"0 1 0\"/>", "continuous");
    Read r = readRobot(temp.write("deep.urdf", robot(body)));
    ASSERT_TRUE(r.robot) << r.cause;
    ASSERT_EQ(r.robot->controls().size(), static_cast<std::size_t>(kPlacementControls + depth));
    std::vector<double> controls(r.robot->controls().size(), 0.0);
    // The last placement control, just ahead of the first joint's. The joints' own values stay 0,
    // so the chain stands straight.
    controls[3] = 1;
    std::vector<Matrix4> world = linkTransforms(r.robot->description(), jointValues(r.robot->description(), controls));
    std::vector<std::string> names = r.robot->linkNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == "l10000") {
            // 10000 joints, each 0.001 further along z, add up to 10. Element 14 is the z of the
            // translation.
            EXPECT_NEAR(world[i][14], 10.0, 1e-9);
        }
    EXPECT_EQ(r.robot->partNames().size(), static_cast<std::size_t>(depth + 2));
}

TEST(RobotHostileTest, NamesWithAQuoteATabOrANewlineOpenAndAreListedEscaped)
{
    TempFolder temp;
    // The tab and newline are written as character references because an XML parser turns raw ones
    // in an attribute into spaces. The doubled backslash is a single one in the file.
    std::string odd = "knee &quot;left&quot;&#9;one&#10;two\\three";
    Read r = readRobot(temp.write("odd.urdf", robot(link("a") + link("b") + joint(odd, "a", "b", kLimit))));
    ASSERT_TRUE(r.robot) << r.cause;
    // Four placement controls and then the one joint, which is why the joint is found at index 4.
    ASSERT_EQ(r.robot->controls().size(), 5u);
    EXPECT_EQ(r.robot->controls()[4].name, "knee \"left\"\tone\ntwo\\three");
    showModel(r.robot);
    std::string listed = controlListText();
    // The built-in model is put back before the check, so the shown model, which outlives this
    // test, is restored whether or not the check passes.
    showBuiltInModel();
    // The row is tab-separated, so a tab or newline in a name would split it; these are listed as
    // \t and \n, and a backslash is doubled to keep them distinct. The limits of -1 and 1 radian
    // appear as -57.2958 and 57.2958 degrees.
    EXPECT_NE(listed.find("4\tknee \"left\"\\tone\\ntwo\\\\three\t-57.2958\t57.2958\t0\tdegrees\n"), std::string::npos)
        << listed;
}

}  // namespace
