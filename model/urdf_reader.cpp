/*
 * Reads a URDF file into a RobotModel, and finds and loads the meshes it names. The text is
 * checked before an XML parser sees it, then parsed, and Reader::build turns the parser's links
 * and joints into a RobotDescription with indices in place of names. A fault in the robot itself
 * refuses the whole file with one line of cause, while a mesh that cannot be found or read only
 * adds a note and leaves its shape undrawn. Triangles are counted over the whole robot, so the
 * allowance for a mesh depends on those already taken.
 */
#include "model/urdf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <console_bridge/console.h>
#include <tinyxml.h>
#include <urdf_parser/urdf_parser.h>

#include "draw/c_locale.h"
#include "draw/draw_mesh.h"
#include "draw/message_line.h"
#include "draw/regular_file.h"
#include "model/robot_model.h"

namespace {

// The calls that use these two limits pass them as text as well, "1 GB" and "1 MB", so a limit and
// its text have to change together.
constexpr std::size_t kMaxMeshBytes = std::size_t(1) << 30;
constexpr std::size_t kMaxPackageXmlBytes = 1u << 20;

// The result can always be followed by "/" and a name: "robot.urdf" gives ".", "/robot.urdf" gives
// "/", and "/a/robot.urdf" gives "/a".
std::string folderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Trailing slashes are dropped first, so "/a/b/" gives "b". The root "/" gives an empty string.
std::string baseName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Reduces the result to read or not read, with the reason left in why. The leading :: reaches the
// global function; a plain call would find this one first.
bool readRegularFile(const std::string& path, std::size_t limit, const char* limitText, std::string* bytes,
                     std::string* why)
{
    return ::readRegularFile(path, limit, std::string(limitText), bytes, why) == FileRead::Read;
}

// What the XML parser would take badly, found before it runs: an entity
// declaration (never expanded here: no "billion laughs") and elements nested
// deeper than the parser's recursion may safely go.
bool checkXml(const std::string& text, std::string* why)
{
    int depth = 0;
    std::size_t i = 0, n = text.size();
    // Moves i behind the next end mark, or to the end of the text when there is none, which ends
    // the outer loop.
    auto skipPast = [&](const char* end) {
        std::size_t at = text.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    while (i < n) {
        std::size_t lt = text.find('<', i);
        if (lt == std::string::npos)
            break;
        i = lt;
        // Comments and CDATA also begin with "<!", so they must be tested before the general "<!"
        // case. Their contents are skipped whole, and a "<" inside them does not count as an
        // element.
        if (text.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipPast("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipPast("]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            i += 2;
            skipPast("?>");
        } else if (text.compare(i, 2, "<!") == 0) {
            // The search runs to the end of the text and not just to the next ">", since entity
            // declarations stand inside a DOCTYPE's brackets, behind other markup.
            if (text.find("<!ENTITY", i) != std::string::npos) {
                *why = "it declares XML entities, which are not read";
                return false;
            }
            i += 2;
            skipPast(">");
        } else if (text.compare(i, 2, "</") == 0) {
            --depth;
            i += 2;
            skipPast(">");
        } else {
            // An element's start tag: to its '>', quotes respected.
            char quote = 0;
            // Finds the tag's own ">". In <a b="x>y"> the first one is inside quotes and is passed
            // over.
            std::size_t j = i + 1;
            for (; j < n; ++j) {
                char c = text[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // A tag such as <link/> opens nothing, so it leaves the depth alone. The test j < n
            // comes first because j equals n when the tag never ends.
            bool empty = j < n && text[j - 1] == '/';
            if (!empty && ++depth > kMaxXmlDepth) {
                *why = "its elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels";
                return false;
            }
            i = j + 1;
        }
    }
    return true;
}

// The parser's console messages while it runs, kept rather than printed.
class CaughtConsole : public console_bridge::OutputHandler {
public:
    // The output handler is one for the whole process. This one is installed for the object's
    // lifetime and the previous one is put back afterwards, also when an exception leaves the
    // scope. A copy would put it back a second time, so copying is disabled.
    CaughtConsole() : previous(console_bridge::getOutputHandler()) { console_bridge::useOutputHandler(this); }
    ~CaughtConsole() override { console_bridge::useOutputHandler(previous); }
    CaughtConsole(const CaughtConsole&) = delete;
    CaughtConsole& operator=(const CaughtConsole&) = delete;

    // Only the first error is kept, since one line is all a refusal shows. Warnings are all
    // collected, and lower levels are dropped.
    void log(const std::string& text, console_bridge::LogLevel level, const char*, int) override
    {
        if (level >= console_bridge::CONSOLE_BRIDGE_LOG_ERROR && firstError.empty())
            firstError = oneLine(text);
        else if (level == console_bridge::CONSOLE_BRIDGE_LOG_WARN)
            warnings.push_back(oneLine(text));
    }

    static std::string oneLine(std::string text)
    {
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    std::string firstError;
    std::vector<std::string> warnings;

private:
    console_bridge::OutputHandler* previous;
};

// Used for numbers that are normalised or only checked, where size does not matter; bounded() is
// for those that enter the kinematics as they are.
bool finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Lengths, limits and a mimic's numbers are at most a billion: every frame
// the kinematics make from them stays finite, down a chain of any depth.
constexpr double kLargestNumber = 1e9;

// The comparison is negated so that NaN fails too: NaN <= 1e9 is false.
bool bounded(std::initializer_list<double> values)
{
    for (double v : values)
        if (!(std::fabs(v) <= kLargestNumber))
            return false;
    return true;
}

const char* kNotBounded = "that is not a finite number of at most 1e9";

// The rotation needs only to be finite, because poseMatrix divides it by its length.
bool finitePose(const urdf::Pose& p)
{
    return bounded({p.position.x, p.position.y, p.position.z}) &&
           finite({p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w});
}

// Builds a column-major frame from a quaternion of any length. (0, 0, 1, 1) is scaled to about (0,
// 0, 0.707, 0.707), and the first column becomes (0, 1, 0), a quarter turn about z. A quaternion
// of length 0 counts as no rotation.
Frame4 poseMatrix(const urdf::Pose& p)
{
    double x = p.rotation.x, y = p.rotation.y, z = p.rotation.z, w = p.rotation.w;
    double len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len > 0) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    } else {
        w = 1;
    }
    return Frame4{1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
                   2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
                   2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
                   p.position.x,            p.position.y,            p.position.z,            1};
}

// The C numeric locale keeps the decimal point a point in messages and tooltips, whatever the
// user's locale. %g shows six significant digits.
std::string number(double v)
{
    char text[64];
    CNumericLocale c;
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// controls() takes the first letter and the rest of this text separately, so a movable type must
// have a name that is not empty.
const char* typeName(ModelJoint::Type t)
{
    switch (t) {
    case ModelJoint::Type::Revolute: return "revolute";
    case ModelJoint::Type::Continuous: return "continuous";
    case ModelJoint::Type::Prismatic: return "prismatic";
    case ModelJoint::Type::Fixed: return "fixed";
    case ModelJoint::Type::Floating: return "floating";
    case ModelJoint::Type::Planar: return "planar";
    }
    return "";
}

// The joints' names in the file's order (the parser keeps them by name).
std::vector<std::string> jointOrder(const std::string& text)
{
    std::vector<std::string> names;
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* robot = doc.FirstChildElement("robot");
    // Walks the direct children of <robot> alone, so a <joint> nested in another element, such as
    // a transmission, is not listed. Repeated names are left in; build() takes each once.
    for (const TiXmlElement* j = robot ? robot->FirstChildElement("joint") : nullptr; j;
         j = j->NextSiblingElement("joint"))
        if (const char* name = j->Attribute("name"))
            names.push_back(name);
    return names;
}

// Gives the name from the folder's package.xml, trimmed of white space at both ends, or an empty
// string when the file is absent, refused or has no name. An empty result matches no package,
// because resolveModelUri turns away an empty name before it searches.
std::string packageName(const std::string& folder)
{
    std::string bytes, why;
    if (!readRegularFile(folder + "/package.xml", kMaxPackageXmlBytes, "1 MB", &bytes, &why) ||
        !checkXml(bytes, &why))
        return "";
    TiXmlDocument doc;
    doc.Parse(bytes.c_str());
    const TiXmlElement* package = doc.FirstChildElement("package");
    const TiXmlElement* name = package ? package->FirstChildElement("name") : nullptr;
    const char* text = name ? name->GetText() : nullptr;
    std::string s = text ? text : "";
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    std::size_t start = s.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? "" : s.substr(start);
}

// The folder of package NAME: one that is named NAME or whose package.xml names it.
bool isPackage(const std::string& folder, const std::string& name)
{
    // The folder's own name is compared first, so package.xml is opened only when that does not
    // match.
    return isFolder(folder) && (baseName(folder) == name || packageName(folder) == name);
}

// Three floats by their bits, for finding a mesh's repeated corners.
struct Triple {
    float v[3];
    // Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself, in step with
    // TripleHash, which reads the same bits. A comparison of floats would break the rule that
    // equal keys have equal hashes.
    bool operator==(const Triple& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct TripleHash {
    std::size_t operator()(const Triple& t) const
    {
        std::uint32_t b[3];
        std::memcpy(b, t.v, sizeof b);
        return (std::size_t(b[0]) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(b[1]) * 0xC2B2AE3D27D4EB4Full) ^ b[2];
    }
};

struct MeshCache {
    std::map<std::string, std::shared_ptr<const DrawMesh>> read;  // by resolved path; null: it failed
    std::map<std::string, std::string> failed;                   // why
};

// Serves one read: robot, cache and triangleTotal build up during it, and read() moves the
// finished robot out at the end. It keeps references to the path and the options, so both must
// outlive it.
class Reader {
public:
    Reader(const std::string& path, const ModelLoadOptions& options, std::vector<std::string>* notes)
        : path(path), options(options), notes(notes)
    {
    }

    std::shared_ptr<const Model> read(std::string* cause)
    {
        std::string text, why;
        // checkXml has to pass before parseURDF and jointOrder get the text, as both hand it to a
        // recursive XML parser.
        if (!readRegularFile(path, kMaxUrdfBytes, "64 MB", &text, &why) || !checkXml(text, &why))
            return refuse(cause, why);
        urdf::ModelInterfaceSharedPtr model;
        {
            // The block ends the capture of messages before build() starts, and everything needed
            // from the console is taken out inside it.
            CaughtConsole console;
            try {
                model = urdf::parseURDF(text);
            } catch (const std::exception& e) {
                // The exception's text replaces an error logged earlier, so the refusal names what
                // stopped the parser.
                console.firstError = CaughtConsole::oneLine(e.what());
                model.reset();
            }
            if (!model)
                return refuse(cause, console.firstError.empty() ? "it is not a URDF robot" : console.firstError);
            // A material named before its definition is looked up in the
            // whole file below; that warning of the parser's is not ours.
            for (const std::string& w : console.warnings)
                if (w.find("' undefined") == std::string::npos || w.find("material '") == std::string::npos)
                    note(w);
        }
        // The result is kept rather than acted on at once, because the parser's links have to be
        // untied below after a failure as well.
        bool ok = build(*model, jointOrder(text), cause);
        // The parser's links hold each other: let go of the ties first, so
        // that a deep chain is not freed by a recursion as deep.
        for (auto& l : model->links_) {
            l.second->child_links.clear();
            l.second->child_joints.clear();
            l.second->parent_joint.reset();
        }
        model.reset();
        if (!ok)
            return nullptr;
        return std::make_shared<RobotModel>(std::move(robot));
    }

private:
    // Names and paths may hold any character: the line stays one line.
    static std::string oneLine(const std::string& text) { return oneLineText(text); }

    // Writes the cause and returns null, so a caller can refuse and return in one statement. cause
    // may be null.
    std::shared_ptr<const Model> refuse(std::string* cause, const std::string& why)
    {
        if (cause)
            *cause = oneLine(path + ": " + why);
        return nullptr;
    }

    // The same for the steps that return bool; each passes the failure up to build(), which stops
    // there.
    bool fail(std::string* cause, const std::string& why)
    {
        refuse(cause, why);
        return false;
    }

    // A line already noted is not added again, so a bad mesh used by many shapes is reported once.
    void note(const std::string& line)
    {
        std::string text = oneLine(path + ": " + line);
        if (notes && std::find(notes->begin(), notes->end(), text) == notes->end())
            notes->push_back(text);
    }

    // The order of the steps matters. Links get their indices before joints refer to them.
    // mimics() comes before controls(), which gives a mimic no control. tree() fills the drawing
    // order that lowestPoint() needs, and lowestPoint() also needs the controls' start values and
    // the shapes, so it comes last.
    bool build(const urdf::ModelInterface& model, const std::vector<std::string>& order, std::string* cause)
    {
        robot.path = path;
        // From here on links are known by index, in the order of the parser's map, which is by
        // name and not by place in the file.
        std::map<std::string, int> linkIndex;
        for (const auto& l : model.links_) {
            linkIndex[l.first] = static_cast<int>(robot.links.size());
            RobotLink link;
            link.name = l.first;
            robot.links.push_back(link);
        }
        // The joints in file order; any the order missed (it cannot, but the
        // parser is the authority) after them by name.
        std::vector<urdf::JointConstSharedPtr> joints;
        std::map<std::string, bool> taken;
        for (const std::string& name : order) {
            auto j = model.joints_.find(name);
            // A name listed twice is taken once; the lookup in taken adds a false entry for a name
            // not seen before.
            if (j != model.joints_.end() && !taken[name]) {
                taken[name] = true;
                joints.push_back(j->second);
            }
        }
        for (const auto& j : model.joints_)
            if (!taken[j.first])
                joints.push_back(j.second);

        std::map<std::string, int> jointIndex;
        for (const urdf::JointConstSharedPtr& uj : joints) {
            if (!joint(*uj, linkIndex, cause))
                return false;
            // joint() has just appended this one, so robot.joints and the local joints list run in
            // step. mimics() relies on that when it uses one index for both.
            jointIndex[uj->name] = static_cast<int>(robot.joints.size()) - 1;
        }
        if (!mimics(joints, jointIndex, cause) || !tree(model, linkIndex, cause))
            return false;
        controls();
        for (const auto& l : model.links_)
            if (!shapes(model, *l.second, robot.links[static_cast<std::size_t>(linkIndex[l.first])], cause))
                return false;
        robot.lowest = lowestPoint();
        return true;
    }

    // Checks one joint, converts it to indices, radians or metres and a unit axis, and appends it.
    // The mimic's multiplier and offset are stored here, but its master is set in mimics(), since
    // the master may come later in the file.
    bool joint(const urdf::Joint& uj, const std::map<std::string, int>& links, std::string* cause)
    {
        ModelJoint j;
        j.name = uj.name;
        switch (uj.type) {
        case urdf::Joint::REVOLUTE: j.type = ModelJoint::Type::Revolute; break;
        case urdf::Joint::CONTINUOUS: j.type = ModelJoint::Type::Continuous; break;
        case urdf::Joint::PRISMATIC: j.type = ModelJoint::Type::Prismatic; break;
        case urdf::Joint::FLOATING: j.type = ModelJoint::Type::Floating; break;
        case urdf::Joint::PLANAR: j.type = ModelJoint::Type::Planar; break;
        default: j.type = ModelJoint::Type::Fixed; break;
        }
        auto parent = links.find(uj.parent_link_name), child = links.find(uj.child_link_name);
        if (parent == links.end() || child == links.end())
            return fail(cause, "joint \"" + uj.name + "\" names a link that does not exist");
        j.parentLink = parent->second;
        j.childLink = child->second;
        const std::string which = "joint \"" + uj.name + "\"";
        if (!finitePose(uj.parent_to_joint_origin_transform))
            return fail(cause, which + " has an origin " + kNotBounded);
        Frame4 origin = poseMatrix(uj.parent_to_joint_origin_transform);
        std::copy(origin.begin(), origin.end(), j.origin);
        if (j.movable()) {
            const urdf::Vector3& a = uj.axis;
            if (!finite({a.x, a.y, a.z}))
                return fail(cause, which + " has an axis that is not finite");
            // jointMotion needs a unit axis: (0, 0, 2) becomes (0, 0, 1). A zero axis has no
            // direction and would mean a division by zero, so it is refused.
            double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            if (!(length > 0))
                return fail(cause, which + " has a zero axis");
            j.axis[0] = a.x / length;
            j.axis[1] = a.y / length;
            j.axis[2] = a.z / length;
        }
        // A continuous joint needs no limits in the file; it gets one full turn, from -pi to pi.
        if (j.type == ModelJoint::Type::Continuous) {
            j.lower = -M_PI;
            j.upper = M_PI;
        } else if (j.movable()) {
            if (!uj.limits)
                return fail(cause, which + " has no limits");
            const urdf::JointLimits& l = *uj.limits;
            // Effort and velocity are checked but not stored. Equal lower and upper limits pass,
            // and leave the joint a single position.
            if (!bounded({l.lower, l.upper}) || !finite({l.effort, l.velocity}))
                return fail(cause, which + " has a limit " + kNotBounded);
            if (l.lower > l.upper)
                return fail(cause, which + " has its lower limit " + number(l.lower) + " above its upper limit " +
                                       number(l.upper));
            j.lower = l.lower;
            j.upper = l.upper;
        }
        if (uj.mimic) {
            if (!bounded({uj.mimic->multiplier, uj.mimic->offset}))
                return fail(cause, which + " has a mimic " + kNotBounded);
            j.multiplier = uj.mimic->multiplier;
            j.offset = uj.mimic->offset;
        }
        if (j.type == ModelJoint::Type::Floating || j.type == ModelJoint::Type::Planar)
            note(which + " is " + typeName(j.type) + ": it is held at its origin");
        robot.joints.push_back(j);
        // If two joints name the same child, the later one stays here, but both appear among the
        // children in tree(), which then refuses the robot.
        robot.links[static_cast<std::size_t>(j.childLink)].parentJoint = static_cast<int>(robot.joints.size()) - 1;
        return true;
    }

    // Links each mimic to its master once all joints have an index. A mimic on a joint that cannot
    // move is ignored. The test for a master that is itself a mimic needs a second loop, because
    // in the first one a later joint's master is not yet known.
    bool mimics(const std::vector<urdf::JointConstSharedPtr>& joints, const std::map<std::string, int>& index,
                std::string* cause)
    {
        for (std::size_t i = 0; i < joints.size(); ++i) {
            if (!joints[i]->mimic || !robot.joints[i].movable())
                continue;
            auto master = index.find(joints[i]->mimic->joint_name);
            if (master == index.end() || !robot.joints[static_cast<std::size_t>(master->second)].movable() ||
                master->second == static_cast<int>(i))
                return fail(cause, "joint \"" + joints[i]->name + "\" mimics \"" + joints[i]->mimic->joint_name +
                                       "\", which is not another moving joint");
            robot.joints[i].mimicOf = master->second;
        }
        // A master is a joint with a control of its own (as ROS's tools take
        // them): no chain of mimics, and so no cycle.
        for (const ModelJoint& j : robot.joints)
            if (j.mimicOf >= 0 && robot.joints[static_cast<std::size_t>(j.mimicOf)].mimicOf >= 0)
                return fail(cause, "joint \"" + j.name + "\" mimics \"" +
                                       robot.joints[static_cast<std::size_t>(j.mimicOf)].name +
                                       "\", which mimics another joint");
        return true;
    }

    // The links depth first from the root, without recursion; a link the
    // walk does not reach is on a cycle.
    bool tree(const urdf::ModelInterface& model, const std::map<std::string, int>& links, std::string* cause)
    {
        if (!model.getRoot())
            return fail(cause, "it has no root link");
        // Filled by going through the joints in file order, so siblings are drawn in that order
        // too.
        std::vector<std::vector<int>> children(robot.links.size());
        for (const ModelJoint& j : robot.joints)
            children[static_cast<std::size_t>(j.parentLink)].push_back(j.childLink);
        std::vector<bool> seen(robot.links.size(), false);
        // Each entry is a link and its depth, starting with the root at 0.
        std::vector<std::pair<int, int>> stack{{links.at(model.getRoot()->name), 0}};
        while (!stack.empty()) {
            auto [link, depth] = stack.back();
            stack.pop_back();
            // Each joint pushes its child once, so a link that comes up a second time has two
            // joints above it.
            if (seen[static_cast<std::size_t>(link)])
                return fail(cause, "link \"" + robot.links[static_cast<std::size_t>(link)].name + "\" has two parents");
            seen[static_cast<std::size_t>(link)] = true;
            // drawOrder and depth grow together, so entry k of both means the same link, as
            // drawScene expects. A link is added before its children are pushed, so parents come
            // first.
            robot.drawOrder.push_back(link);
            robot.depth.push_back(depth);
            const std::vector<int>& c = children[static_cast<std::size_t>(link)];
            for (auto k = c.rbegin(); k != c.rend(); ++k)  // the first child drawn first
                stack.emplace_back(*k, depth + 1);
        }
        for (std::size_t l = 0; l < seen.size(); ++l)
            if (!seen[l])
                return fail(cause, "link \"" + robot.links[l].name + "\" is on a cycle of joints");
        return true;
    }

    // Places the four placement controls first, because placementMatrix reads them by their
    // numbers 0 to 3, then adds one control for each movable joint that is not a mimic.
    void controls()
    {
        const char* placement[kPlacementControls][2] = {{"X Position", "Moves the robot along x"},
                                                        {"Y Position", "Moves the robot up and down"},
                                                        {"Z Position", "Moves the robot along z"},
                                                        {"Scale", "Scales the robot"}};
        // Each row holds minimum, maximum, step and start. Only the scale starts at 1; a start of
        // 0 would lie below its range.
        const double ranges[kPlacementControls][4] = {{-5, 5, 0.5, 0}, {0, 5, 0.5, 0}, {-5, 5, 0.5, 0}, {0.25, 2, 0.25, 1}};
        for (int i = 0; i < kPlacementControls; ++i) {
            ModelControl c;
            c.name = placement[i][0];
            c.minimum = ranges[i][0];
            c.maximum = ranges[i][1];
            c.step = ranges[i][2];
            c.start = ranges[i][3];
            c.unit = i == 3 ? "a factor (1 is the model's own size)" : "scene units";
            c.tooltip = std::string(placement[i][1]) + ".\nUnit: " + c.unit + ". Range: " + number(c.minimum) +
                        " to " + number(c.maximum) + ".";
            robot.controls.push_back(c);
        }
        for (ModelJoint& j : robot.joints) {
            if (!j.movable() || j.mimicOf >= 0)
                continue;
            bool angle = j.type != ModelJoint::Type::Prismatic;
            ModelControl c;
            c.name = j.name;
            // Angles are shown in degrees, and jointValues turns them back into radians: a limit
            // of 1.5708 appears as about 90. Lengths stay in metres.
            double scale = angle ? 180 / M_PI : 1;
            c.minimum = j.type == ModelJoint::Type::Continuous ? -180 : j.lower * scale;
            c.maximum = j.type == ModelJoint::Type::Continuous ? 180 : j.upper * scale;
            c.step = angle ? 0.1 : 0.001;
            // A joint starts at 0 when its range allows, and otherwise at the nearer limit: a
            // range of 20 to 90 degrees starts at 20.
            c.start = std::min(std::max(0.0, c.minimum), c.maximum);
            c.unit = angle ? "degrees" : "metres";
            c.tooltip = std::string(1, static_cast<char>(std::toupper(typeName(j.type)[0]))) + (typeName(j.type) + 1) +
                        " joint, axis (" + number(j.axis[0]) + ", " + number(j.axis[1]) + ", " + number(j.axis[2]) +
                        "), limits " + number(c.minimum) + " to " + number(c.maximum) + " " + c.unit +
                        ".\nParent link: " + robot.links[static_cast<std::size_t>(j.parentLink)].name +
                        ". Child link: " + robot.links[static_cast<std::size_t>(j.childLink)].name + ".";
            // Taken before the push, so it is the index the new control is about to get.
            j.control = static_cast<int>(robot.controls.size());
            robot.controls.push_back(c);
        }
    }

    // A material's colour: its own, or that of the named material defined
    // anywhere in the file.
    void colourOf(const urdf::ModelInterface& model, const urdf::Visual& v, float rgba[4])
    {
        urdf::MaterialSharedPtr m = v.material;
        // A colour of four zeros stands for none given, as when a material is only named. The
        // definition is then looked up by that name.
        if (!v.material_name.empty() && (!m || (m->color.r == 0 && m->color.g == 0 && m->color.b == 0 && m->color.a == 0)))
            if (urdf::MaterialSharedPtr named = model.getMaterial(v.material_name))
                m = named;
        // Leaves rgba as it was, which is the default grey of RobotShape.
        if (!m) {
            if (!v.material_name.empty())
                note("material \"" + v.material_name + "\" is defined nowhere in the file");
            return;
        }
        // One texture note is enough for a robot; the flag holds back those for further textures.
        if (!m->texture_filename.empty() && !textureNoted) {
            note("the texture \"" + m->texture_filename + "\" of material \"" + m->name + "\" is ignored");
            textureNoted = true;
        }
        const urdf::Color& c = m->color;
        // Four zeros still mean no colour here, so the default stays. Black with an alpha of 1 is
        // a real colour and is applied.
        if (finite({c.r, c.g, c.b, c.a}) && !(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0)) {
            rgba[0] = c.r;
            rgba[1] = c.g;
            rgba[2] = c.b;
            rgba[3] = c.a;
        }
    }

    // Fills in the origin, kind and sizes for a visual or a collision shape alike. What the three
    // sizes mean depends on the kind, and drawShape and lowestPoint read them by the same rule.
    bool shape(const urdf::Geometry* g, const urdf::Pose& origin, const std::string& which, RobotShape* s,
               std::string* cause)
    {
        if (!finitePose(origin))
            return fail(cause, which + " has an origin " + kNotBounded);
        s->origin = poseMatrix(origin);
        switch (g->type) {
        case urdf::Geometry::BOX: {
            const urdf::Vector3& d = static_cast<const urdf::Box*>(g)->dim;
            s->kind = RobotShape::Kind::Box;
            s->size[0] = d.x;
            s->size[1] = d.y;
            s->size[2] = d.z;
            break;
        }
        case urdf::Geometry::CYLINDER: {
            const urdf::Cylinder* c = static_cast<const urdf::Cylinder*>(g);
            s->kind = RobotShape::Kind::Cylinder;
            s->size[0] = c->length;
            s->size[1] = c->radius;
            break;
        }
        case urdf::Geometry::SPHERE:
            s->kind = RobotShape::Kind::Sphere;
            s->size[0] = static_cast<const urdf::Sphere*>(g)->radius;
            break;
        case urdf::Geometry::MESH: {
            const urdf::Mesh* m = static_cast<const urdf::Mesh*>(g);
            s->kind = RobotShape::Kind::Mesh;
            s->size[0] = m->scale.x;
            s->size[1] = m->scale.y;
            s->size[2] = m->scale.z;
            bool tooMany = false;
            // A null mesh alone is no failure: the shape is kept and draws nothing. Only tooMany
            // refuses the robot.
            s->mesh = mesh(m->filename, &tooMany);
            if (tooMany)
                return fail(cause, tooManyTriangles());
            if (s->mesh) {
                // Counted for each use and not for each file, since each use is drawn: a mesh of
                // 1000 triangles in ten shapes adds 10000.
                triangleTotal += s->mesh->triangles().triangleCount();
                if (triangleTotal > kMaxModelTriangles)
                    return fail(cause, tooManyTriangles());
            }
            break;
        }
        }
        // One check after the switch covers all kinds, a mesh's scale included; sizes a kind does
        // not use are still 0 and pass.
        if (!bounded({s->size[0], s->size[1], s->size[2]}))
            return fail(cause, which + " has a size " + kNotBounded);
        return true;
    }

    // Only visuals look up a colour, because drawScene gives collision shapes a fixed one. Entries
    // without geometry are skipped.
    bool shapes(const urdf::ModelInterface& model, const urdf::Link& l, RobotLink& link, std::string* cause)
    {
        const std::string which = "link \"" + l.name + "\"";
        for (const urdf::VisualSharedPtr& v : l.visual_array) {
            if (!v || !v->geometry)
                continue;
            RobotShape s;
            colourOf(model, *v, s.rgba);
            if (!shape(v->geometry.get(), v->origin, which, &s, cause))
                return false;
            link.visuals.push_back(s);
        }
        for (const urdf::CollisionSharedPtr& c : l.collision_array) {
            if (!c || !c->geometry)
                continue;
            RobotShape s;
            if (!shape(c->geometry.get(), c->origin, which, &s, cause))
                return false;
            link.collisions.push_back(s);
        }
        return true;
    }

    static std::string tooManyTriangles()
    {
        return "its meshes hold more than " + std::to_string(kMaxModelTriangles / 1000000) + " million triangles";
    }

    // Null with tooMany unset means the mesh was not found or not readable, and a note says so.
    // Null with tooMany set means the robot's triangle limit was passed.
    std::shared_ptr<const DrawMesh> mesh(const std::string& uri, bool* tooMany)
    {
        std::string file, why;
        if (!resolveModelUri(uri, path, options, &file, &why)) {
            note("mesh \"" + uri + "\" " + why + "; its link is drawn without it");
            return nullptr;
        }
        // Shapes that name the same file share one DrawMesh. A failed file is remembered as null,
        // so it is not read again.
        auto known = cache.read.find(file);
        if (known != cache.read.end()) {
            return known->second;
        }
        TriangleMesh triangles;
        std::shared_ptr<const DrawMesh> m;
        // The limit is what the meshes so far have left over. The subtraction cannot wrap, because
        // shape() refuses the robot as soon as the total passes the maximum.
        if (readMeshFile(file, &triangles, &why, kMaxModelTriangles - triangleTotal, tooMany))
            m = std::make_shared<DrawMesh>(baseName(file), std::move(triangles));
        else if (*tooMany)
            return nullptr;
        else
            note("mesh \"" + uri + "\" cannot be read (" + why + "); its link is drawn without it");
        cache.read[file] = m;
        return m;
    }

    // The lowest URDF z of the visuals at the start pose.
    double lowestPoint() const
    {
        // Start values in control order, so that each joint's control index finds its own value,
        // just as with the live controls.
        std::vector<double> start;
        for (const ModelControl& c : robot.controls)
            start.push_back(c.start);
        std::vector<Frame4> world = linkTransforms(robot, jointValues(robot, start));
        // Infinity gives way to any real point. If no visual supplies one, the function returns 0
        // and the robot is not shifted.
        double lowest = INFINITY;
        for (std::size_t l = 0; l < robot.links.size(); ++l)
            for (const RobotShape& s : robot.links[l].visuals) {
                Frame4 m = multiply(world[l], s.origin);
                // Row z of the shape's frame: z = r . p + m[14].
                double r[3] = {m[2], m[6], m[10]};
                double z = INFINITY;
                switch (s.kind) {
                case RobotShape::Kind::Box:
                    // Half of each side, weighted by how far that side points up or down. An
                    // upright box of 0.2 x 0.4 x 0.6 reaches 0.3 below its centre; turned so that
                    // its x axis points up, it reaches 0.1.
                    z = m[14] - 0.5 * (std::fabs(r[0] * s.size[0]) + std::fabs(r[1] * s.size[1]) + std::fabs(r[2] * s.size[2]));
                    break;
                case RobotShape::Kind::Cylinder: {
                    // How far the rim of an end disc reaches below the disc's centre: 0 for an
                    // upright cylinder, the full radius for one lying on its side.
                    double ring = std::fabs(s.size[1]) * std::sqrt(r[0] * r[0] + r[1] * r[1]);
                    z = m[14] - 0.5 * std::fabs(r[2] * s.size[0]) - ring;
                    break;
                }
                case RobotShape::Kind::Sphere:
                    // The root is the length of row z, which is 1 for a pure rotation up to
                    // rounding, so this is the centre less the radius.
                    z = m[14] - std::fabs(s.size[0]) * std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                    break;
                case RobotShape::Kind::Mesh:
                    // A mesh that was not read leaves z at infinity and so has no say in the
                    // lowest point.
                    if (s.mesh) {
                        const std::vector<float>& p = s.mesh->triangles().positions;
                        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
                            z = std::min(z, m[14] + r[0] * s.size[0] * p[i] + r[1] * s.size[1] * p[i + 1] +
                                                r[2] * s.size[2] * p[i + 2]);
                    }
                    break;
                }
                lowest = std::min(lowest, z);
            }
        return std::isfinite(lowest) ? lowest : 0;
    }

    const std::string& path;
    const ModelLoadOptions& options;
    std::vector<std::string>* notes;
    RobotDescription robot;
    MeshCache cache;
    // Stays at or below kMaxModelTriangles while reading goes on, which mesh() needs for its
    // subtraction.
    std::size_t triangleTotal = 0;
    bool textureNoted = false;
};

}  // namespace

// Each call makes a Reader of its own, so no cached mesh or triangle count carries over from one
// load to the next.
std::shared_ptr<const Model> readRobotModel(const std::string& path, const ModelLoadOptions& options,
                                            std::string* cause, std::vector<std::string>* notes)
{
    return Reader(path, options, notes).read(cause);
}

// Turns a mesh's URI into a file path without checking that the file exists; reading it finds that
// out. A package is looked for among the given package paths first, then in the folders above the
// URDF, and last in ROS_PACKAGE_PATH. The first match wins.
bool resolveModelUri(const std::string& uri, const std::string& urdfPath, const ModelLoadOptions& options,
                     std::string* resolved, std::string* why)
{
    const std::string folder = folderOf(urdfPath);
    if (uri.rfind("file://", 0) == 0) {
        std::string rest = uri.substr(7);
        if (rest.rfind("localhost/", 0) == 0)  // file://localhost/path names /path
            rest = rest.substr(9);
        *resolved = !rest.empty() && rest[0] == '/' ? rest : folder + "/" + rest;
        return true;
    }
    if (uri.rfind("package://", 0) != 0) {
        if (uri.find("://") != std::string::npos) {
            *why = "is not a package://, file:// or plain path";
            return false;
        }
        *resolved = !uri.empty() && uri[0] == '/' ? uri : folder + "/" + uri;
        return true;
    }
    std::string rest = uri.substr(10);
    std::size_t slash = rest.find('/');
    std::string name = rest.substr(0, slash);
    std::string inside = slash == std::string::npos ? "" : rest.substr(slash);
    if (name.empty()) {
        *why = "names no package";
        return false;
    }
    // A folder given for the name is used as it is, with no test that it holds such a package.
    for (const auto& given : options.packagePaths)
        if (given.first == name) {
            *resolved = given.second + inside;
            return true;
        }
    // Up from the URDF's folder, as far as the root, by the path's own names
    // (a folder reached through a link keeps the link's name).
    std::string up = folder;
    // A relative folder is put behind the working directory, so that the walk can climb past where
    // the relative path begins.
    if (up.empty() || up[0] != '/') {
        char cwd[PATH_MAX];
        up = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + up;
    }
    for (;;) {
        while (up.size() > 1 && up.back() == '/')
            up.pop_back();
        // "." and ".." are not names of folders, so they are stepped over without a test.
        if (baseName(up) != "." && baseName(up) != ".." && isPackage(up, name)) {
            *resolved = up + inside;
            return true;
        }
        // Tested after the package check, so the root folder has had its turn before the walk
        // ends.
        if (up == "/")
            break;
        std::string last = baseName(up);
        up = folderOf(up);
        // "a/b/.." is a, as the kernel reads it only without links: step
        // past a "." or ".." by what it names.
        if (last == "..") {
            // For "/a/b/.." up is now "/a/b", and the folder meant is that one's parent. realpath
            // asks the file system, which gives "/a" when b is an ordinary folder, but the parent
            // of the target when b is a link.
            char real[PATH_MAX];
            if (!realpath((up + "/..").c_str(), real))
                break;
            up = real;
        }
    }
    const char* ros = options.useRosPackagePath ? std::getenv("ROS_PACKAGE_PATH") : nullptr;
    // Each round takes the part before the first colon off the list. Empty parts, as in "/a::/b",
    // are skipped.
    for (std::string list = ros ? ros : ""; !list.empty();) {
        std::size_t colon = list.find(':');
        std::string dir = list.substr(0, colon);
        list = colon == std::string::npos ? "" : list.substr(colon + 1);
        if (dir.empty())
            continue;
        // An entry may be the package itself or, as tested next, a folder that holds it directly
        // under its name. Deeper folders are not searched.
        if (isPackage(dir, name)) {
            *resolved = dir + inside;
            return true;
        }
        if (isPackage(dir + "/" + name, name)) {
            *resolved = dir + "/" + name + inside;
            return true;
        }
    }
    *why = "names package \"" + name + "\", which is not found (give --package-path " + name + "=DIR)";
    return false;
}

// Reads the file through assimp into one indexed triangle mesh. On false the cause is set, and the
// mesh may be partly filled, so it must not be used. cause must not be null, but tooMany may be.
bool readMeshFile(const std::string& path, TriangleMesh* mesh, std::string* cause, std::size_t limit, bool* tooMany)
{
    std::string bytes;
    if (!readRegularFile(path, kMaxMeshBytes, "1 GB", &bytes, cause))
        return false;
    std::size_t dot = path.rfind('.');
    std::string hint = dot == std::string::npos ? "" : path.substr(dot + 1);
    // With the file read from memory, assimp has no file name to go by, so the extension is passed
    // as a hint, in lower case: "arm.STL" gives "stl".
    for (char& c : hint)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Assimp::Importer importer;
    // The file's own axes, as the URDF places them; its unit is kept.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
    // Makes the sort by primitive type drop points and lines, which have no faces to draw.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // From memory: assimp opens no file of its own (no FIFO, no device).
    const aiScene* scene = importer.ReadFileFromMemory(
        bytes.data(), bytes.size(),
        aiProcess_Triangulate | aiProcess_PreTransformVertices |
            aiProcess_GenNormals | aiProcess_SortByPType,
        hint.c_str());
    if (!scene || !scene->mRootNode) {
        *cause = importer.GetErrorString();
        if (cause->empty())
            *cause = "not a mesh assimp reads";
        return false;
    }
    *mesh = TriangleMesh();
    // Distinct positions, normals and pairs of them, as the primitives'
    // meshes hold them: an STL repeats each corner once per face.
    std::unordered_map<Triple, std::uint32_t, TripleHash> positions, normals;
    // The key packs a pair of indices into 64 bits, the position in the upper half and the normal
    // in the lower. Corners share a vertex only if both agree, so a sharp edge keeps a normal for
    // each side.
    std::unordered_map<std::uint64_t, std::uint32_t> vertices;
    auto intern = [](std::unordered_map<Triple, std::uint32_t, TripleHash>& index, std::vector<float>& list,
                     const Triple& t) {
        // emplace adds the triple only if it is new, under the index it will have in the list:
        // with 6 floats stored, the next is number 2. The floats are then appended, so index and
        // list stay in step.
        auto found = index.emplace(t, static_cast<std::uint32_t>(list.size() / 3));
        if (found.second)
            list.insert(list.end(), t.v, t.v + 3);
        return found.first->second;
    };
    // A flat walk over the meshes is enough, because aiProcess_PreTransformVertices has already
    // applied the node tree's transforms to the vertices.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* m = scene->mMeshes[i];
        if (!m->HasNormals())
            continue;
        // Tested before this mesh's vertices are stored, so a mesh over the limit costs no further
        // memory here.
        if (mesh->triangleCount() + m->mNumFaces > limit) {
            *cause = "it holds more than " + std::to_string(limit) + " triangles";
            if (tooMany)
                *tooMany = true;
            return false;
        }
        // Maps assimp's vertex numbers, which start anew in each of its meshes, to those of the
        // combined mesh, since the faces below use assimp's.
        std::vector<std::uint32_t> vertexOf(m->mNumVertices);
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            const aiVector3D& p = m->mVertices[v];
            aiVector3D n = m->mNormals[v];
            float length = n.Length();
            // A normal of length 0 or one that is not finite cannot be normalised. It becomes the
            // z direction, so that no NaN from the division gets into the mesh.
            if (!(length > 0) || !std::isfinite(length))
                n = aiVector3D(0, 0, 1);
            else
                n /= length;
            std::uint32_t position = intern(positions, mesh->positions, Triple{{p.x, p.y, p.z}});
            std::uint32_t normal = intern(normals, mesh->normals, Triple{{n.x, n.y, n.z}});
            auto pair = vertices.emplace(std::uint64_t(position) << 32 | normal,
                                         static_cast<std::uint32_t>(mesh->vertexPosition.size()));
            if (pair.second) {
                mesh->vertexPosition.push_back(position);
                mesh->vertexNormal.push_back(normal);
            }
            vertexOf[v] = pair.first->second;
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            // Only triangles are taken over; a face with another number of corners would upset the
            // grouping by three.
            if (face.mNumIndices != 3)
                continue;
            for (int k = 0; k < 3; ++k)
                mesh->triangles.push_back(vertexOf[face.mIndices[k]]);
        }
    }
    // One point that is not finite refuses the mesh, as it would otherwise enter lowestPoint() and
    // the drawing. Repeated positions are stored once, so each is tested once.
    for (float c : mesh->positions)
        if (!std::isfinite(c)) {
            *cause = "it holds a point that is not finite";
            return false;
        }
    return true;
}
