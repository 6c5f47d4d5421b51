#include "app/file_drop.h"

#include <strings.h>
#include <unistd.h>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%20" and the like to their bytes; a '%' not followed by two hex digits
// stays as it is. "" when a byte decodes to NUL, which no path holds, or to
// '/', which would join two segments into another file's path (why says so).
std::string percentDecoded(const std::string& text, std::string* why)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = 0, low = 0;
        if (text[i] == '%' && i + 2 < text.size() && (high = hexDigit(text[i + 1])) >= 0 &&
            (low = hexDigit(text[i + 2])) >= 0) {
            char byte = static_cast<char>(high * 16 + low);
            if (byte == '\0')
                return "";
            if (byte == '/') {
                *why = "a name in it holds an escaped '/' (" + text.substr(i, 3) + "), which no file's name holds";
                return "";
            }
            out += byte;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The local path of one line, or "" (why says so when a file's URI is refused).
std::string pathOf(std::string line, std::string* why)
{
    if (line.empty() || line[0] == '#')
        return "";
    if (line[0] == '/')
        return line;  // a plain path, as some sources (and the toolkit) give
    // A URI's scheme and host name are the same in any letter case.
    const std::string scheme = "file:";
    if (line.size() < scheme.size() || strncasecmp(line.c_str(), scheme.c_str(), scheme.size()) != 0)
        return "";
    line = line.substr(scheme.size());
    if (line.compare(0, 2, "//") == 0) {
        // file://HOST/PATH: only this machine's files are open to us.
        std::size_t slash = line.find('/', 2);
        if (slash == std::string::npos)
            return "";
        std::string host = line.substr(2, slash - 2);
        char self[256] = {};
        gethostname(self, sizeof self - 1);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0 && strcasecmp(host.c_str(), self) != 0)
            return "";
        line = line.substr(slash);
    }
    if (line.empty() || line[0] != '/')
        return "";
    return percentDecoded(line, why);
}

}  // namespace

std::vector<std::string> droppedPaths(const std::string& text, std::vector<std::string>* refused)
{
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at), why;
        std::string path = pathOf(line, &why);
        if (!path.empty())
            paths.push_back(path);
        else if (!why.empty() && refused)
            refused->push_back("Cannot open the dropped " + line + ": " + why + ".");
        at = end + 1;
    }
    return paths;
}
