// What the robot tests share: where the fixtures are, a temporary folder,
// and a model read from a file or from text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/robot_model.h"

namespace robot_test {

std::string fixture(const std::string& name);  // tests/robot/fixtures/NAME
std::string dartData(const std::string& path);  // dart-doc's data folder

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Writes text to NAME in the folder and gives its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string dir;
};

struct Read {
    std::shared_ptr<const RobotModel> robot;  // null when refused
    std::string cause;
    std::vector<std::string> notes;
};

Read readRobot(const std::string& path, const ModelLoadOptions& options = {});

}  // namespace robot_test
