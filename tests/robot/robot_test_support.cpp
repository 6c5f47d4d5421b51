/*
 * Gives the robot tests paths into two data folders, a temporary folder that lasts as long as its
 * object, and one call that reads a URDF and keeps the robot with its messages.
 */
#include "robot_test_support.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <unistd.h>

#include "model/urdf_reader.h"

namespace robot_test {

std::string fixture(const std::string& name)
{
    return std::string(TALVEN_ROBOT_FIXTURES) + "/" + name;
}

std::string dartData(const std::string& path)
{
    return std::string(TALVEN_DART_DATA) + "/" + path;
}

TempFolder::TempFolder()
{
    char name[] = "/tmp/talven-robot-XXXXXX";
    if (mkdtemp(name))
        dir = name;
}

TempFolder::~TempFolder()
{
    // Contents go before their folder, because remove takes only empty folders; links are removed,
    // not followed.
    if (!dir.empty())
        nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
}

std::string TempFolder::write(const std::string& name, const std::string& text) const
{
    std::string p = file(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

Read readRobot(const std::string& path, const ModelLoadOptions& options)
{
    Read r;
    std::shared_ptr<const Model> m = readRobotModel(path, options, &r.cause, &r.notes);
    // A refused file and a model of another type both leave robot null.
    r.robot = std::dynamic_pointer_cast<const RobotModel>(m);
    return r;
}

}  // namespace robot_test
