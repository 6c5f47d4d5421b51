/*
 * Runs the three.js client script on a file and turns its output into a matrix for each object
 * name. Each output line is a name, a tab and sixteen numbers; a line that does not fit is added
 * to the report and the rest are still read.
 */
#include "support/three_client.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#ifndef TALVEN_THREE_CLIENT
#error "TALVEN_THREE_CLIENT must name the client script"
#endif

std::string threeClientMissing()
{
    if (!nodeInstalled())
        return "node is not installed";
    if (access(TALVEN_THREE_CLIENT, R_OK) != 0)
        return std::string("the three.js client is not installed at ") + TALVEN_THREE_CLIENT +
               " (the build did not install it)";
    return "";
}

ThreeWorld threeWorld(const std::string& path, double time)
{
    ThreeWorld w;
    std::string args = "'" + path + "'";
    if (time >= 0) {
        char seconds[32];
        // Seventeen significant digits bring any double back exactly, and the longest such text,
        // 24 characters, fits the buffer.
        std::snprintf(seconds, sizeof seconds, "%.17g", time);
        args += std::string(" ") + seconds;
    }
    // runNodeScript returns standard output only, so errors go to a file beside the input, which
    // is read into the report and then removed.
    std::string errorPath = path + ".three-errors";
    std::string out;
    w.status = runNodeScript(TALVEN_THREE_CLIENT, args + " 2>'" + errorPath + "'", &out);
    if (std::FILE* e = std::fopen(errorPath.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, e)) > 0)
            w.report.append(buffer, n);
        std::fclose(e);
        std::remove(errorPath.c_str());
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::string::size_type tab = line.find('\t');
        // With no tab the number stream starts at the line's end and is empty, so the line is
        // reported as unreadable.
        std::istringstream numbers(line.substr(tab == std::string::npos ? line.size() : tab + 1));
        std::array<double, 16> m{};
        int read = 0;
        while (read < 16 && numbers >> m[static_cast<std::size_t>(read)])
            ++read;
        if (tab == std::string::npos || read != 16) {
            w.report += "unreadable line: " + line + "\n";
            continue;
        }
        w.objects[line.substr(0, tab)] = m;
    }
    return w;
}
