#include "app/file_drop.h"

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

// "%2F" and the like to their bytes; a '%' not followed by two hex digits
// stays as it is. "" when a byte decodes to NUL, which no path holds.
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = 0, low = 0;
        if (text[i] == '%' && i + 2 < text.size() && (high = hexDigit(text[i + 1])) >= 0 &&
            (low = hexDigit(text[i + 2])) >= 0) {
            char byte = static_cast<char>(high * 16 + low);
            if (byte == '\0')
                return "";
            out += byte;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The local path of one line, or "".
std::string pathOf(std::string line)
{
    if (line.empty() || line[0] == '#')
        return "";
    if (line[0] == '/')
        return line;  // a plain path, as some sources (and the toolkit) give
    const std::string scheme = "file:";
    if (line.compare(0, scheme.size(), scheme) != 0)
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
        if (!host.empty() && host != "localhost" && host != self)
            return "";
        line = line.substr(slash);
    }
    if (line.empty() || line[0] != '/')
        return "";
    return percentDecoded(line);
}

}  // namespace

std::vector<std::string> droppedPaths(const std::string& text)
{
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string path = pathOf(text.substr(at, end - at));
        if (!path.empty())
            paths.push_back(path);
        at = end + 1;
    }
    return paths;
}
