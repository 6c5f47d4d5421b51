// The Khronos glTF validator (tools/gltf-validator, unpacked into the build)
// run on a file from a test.
//
//   validateGltf(path, report)   its exit status (0: no error and no
//                                warning; -1: it could not run) and its report
//   gltfValidatorMissing()       why it cannot run ("" when it can): node is
//                                not installed, or the validator was not unpacked
//   EXPECT_VALID_GLTF(path)      no error and no warning; with no node, a
//                                line on stderr instead
//   runNodeScript(script, arguments, output)
//                                node on a script, arguments as a shell reads
//                                them; its standard output and exit status
#pragma once

#include <cstdio>
#include <string>

int validateGltf(const std::string& path, std::string* report);
int runNodeScript(const std::string& script, const std::string& arguments, std::string* output);
bool nodeInstalled();
std::string gltfValidatorMissing();

#define EXPECT_VALID_GLTF(path)                                                   \
    do {                                                                          \
        if (!nodeInstalled()) {                                                   \
            std::fprintf(stderr, "glTF validator not run: node is not installed\n"); \
            break;                                                                \
        }                                                                         \
        ASSERT_EQ(gltfValidatorMissing(), "");                                    \
        std::string validatorReport;                                              \
        EXPECT_EQ(validateGltf(path, &validatorReport), 0) << validatorReport;    \
        EXPECT_NE(validatorReport.find("errors 0 warnings 0"), std::string::npos) \
            << validatorReport;                                                   \
    } while (0)
