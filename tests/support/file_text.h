// A file's whole bytes, and how often a text holds another: what the tests
// of written files check with.
#pragma once

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

// Empty for a file that cannot be read.
inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Overlapping occurrences count.
inline std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
