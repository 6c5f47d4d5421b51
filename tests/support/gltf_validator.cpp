/*
 * Runs scripts under node through a shell and hands back their output and exit status; the glTF
 * validator is one such script.
 */
#include "support/gltf_validator.h"

#include <sys/wait.h>
#include <unistd.h>

#ifndef TALVEN_NODE
#error "TALVEN_NODE must name node (empty when it is not installed)"
#endif

bool nodeInstalled()
{
    return TALVEN_NODE[0] != '\0';
}

std::string gltfValidatorMissing()
{
    if (!nodeInstalled())
        return "node is not installed";
    if (access(TALVEN_GLTF_VALIDATOR, R_OK) != 0)
        return std::string("the glTF validator is not installed at ") + TALVEN_GLTF_VALIDATOR +
               " (the build did not unpack it)";
    return "";
}

int runNodeScript(const std::string& script, const std::string& arguments, std::string* output)
{
    // Only the two paths are quoted here. The arguments reach the shell as given, so callers quote
    // their own file names and can add redirections.
    std::string command = std::string("'") + TALVEN_NODE + "' '" + script + "' " + arguments;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        output->append(buffer, n);
    int status = pclose(p);
    // A child ended by a signal has no exit status and gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int validateGltf(const std::string& path, std::string* report)
{
    return runNodeScript(TALVEN_GLTF_VALIDATOR, "'" + path + "' 2>&1", report);
}
