// Feeds arbitrary bytes, as a URDF file, to the robot reader and checks what
// it gives: either a refusal of one line naming the file, or a model whose
// controls are finite with each start in its range, whose links are all
// drawn once, root first, and whose frames at the start and at the ends of
// every range are finite. The file is a memory file: a regular file with a
// path, and no mesh it names can resolve to anything but a missing file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "model/robot_model.h"
#include "model/urdf_reader.h"

namespace {

[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "urdf fuzzer: invariant violated: %s\n", what);
    std::abort();
}

void checkFrames(const RobotDescription& robot, const std::vector<double>& controls)
{
    for (const Frame4& m : linkTransforms(robot, jointValues(robot, controls)))
        for (double v : m)
            if (!std::isfinite(v))
                violated("a link's frame is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fd = memfd_create("robot.urdf", MFD_CLOEXEC);
    if (fd < 0 || (size && write(fd, data, size) != static_cast<ssize_t>(size)))
        violated("cannot make the memory file");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string cause;
    std::vector<std::string> notes;
    ModelLoadOptions options;
    options.useRosPackagePath = false;
    std::shared_ptr<const Model> model = readRobotModel(path, options, &cause, &notes);
    close(fd);
    if (!model) {
        if (cause.rfind(path + ": ", 0) != 0 || cause.find('\n') != std::string::npos)
            violated("a refusal is not one line naming the file");
        return 0;
    }
    const RobotModel& robot = static_cast<const RobotModel&>(*model);
    const RobotDescription& d = robot.description();
    if (d.drawOrder.size() != d.links.size() || d.depth.size() != d.links.size() ||
        (!d.drawOrder.empty() && d.depth[0] != 0))
        violated("the links are not each drawn once, root first");
    std::vector<double> start, low, high;
    for (const ModelControl& c : robot.controls()) {
        if (!std::isfinite(c.minimum) || !std::isfinite(c.maximum) || !(c.minimum <= c.start && c.start <= c.maximum))
            violated("a control's range or start is not sound");
        start.push_back(c.start);
        low.push_back(c.minimum);
        high.push_back(c.maximum);
    }
    if (!std::isfinite(d.lowest))
        violated("the lowest point is not finite");
    checkFrames(d, start);
    checkFrames(d, low);
    checkFrames(d, high);
    for (const std::string& line : notes)
        if (line.rfind(path + ": ", 0) != 0 || line.find('\n') != std::string::npos)
            violated("a note is not one line naming the file");
    return 0;
}
