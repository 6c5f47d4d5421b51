// What a file manager drops on a window: a text/uri-list ("file://" URIs,
// one a line, CR LF between them, '#' lines as comments) or, from some
// sources, plain paths.
//
//   droppedPaths(text)   the local paths, percent-escapes decoded, in order;
//                        URIs of other schemes or hosts are left out, and a
//                        file's URI with an escaped '/' in a name is refused
//                        (a line for each in refused, when given); the scheme
//                        and host in any letter case
#pragma once

#include <string>
#include <vector>

std::vector<std::string> droppedPaths(const std::string& text, std::vector<std::string>* refused = nullptr);
