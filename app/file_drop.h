// What a file manager drops on a window: a text/uri-list ("file://" URIs,
// one a line, CR LF between them, '#' lines as comments) or, from some
// sources, plain paths.
//
//   droppedPaths(text)   the local paths, percent-escapes decoded, in order;
//                        URIs of other schemes or hosts are left out
#pragma once

#include <string>
#include <vector>

std::vector<std::string> droppedPaths(const std::string& text);
