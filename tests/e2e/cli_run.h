// The program run from the command line as a person runs it: with no
// display, both output streams collected, and the checks its outputs need.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct CliRun {
    int code = -1;   // -1: killed or did not exit in time
    int signal = 0;  // the signal that ended it, if one did
    std::string out, err;
};

struct RunOptions {
    long fileSizeLimit = -1;
    bool stderrTerminal = false;  // stderr on a pseudo-terminal instead of a pipe
    std::string display;          // DISPLAY; unset when empty
    double interruptAfter = -1;   // seconds from the start to a Ctrl+C (SIGINT); none when negative
    std::vector<std::pair<std::string, std::string>> environment = {};  // set in the child
};

// In a forked child: becomes the program, run in dir.
[[noreturn]] void execCli(const std::vector<std::string>& args, const std::string& dir, const RunOptions& options);
// Runs the program in dir, by default with DISPLAY unset, collecting both output streams.
CliRun runCli(const std::vector<std::string>& args, const std::string& dir, const RunOptions& options = {});
std::string describe(const CliRun& r);

// Every regular file below dir, by its path from dir, sorted.
std::vector<std::string> filesIn(const std::string& dir);

struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Decoded decodePng(const std::string& bytes);

}  // namespace e2e
