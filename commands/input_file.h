// Opening a file a command reads.
//
//   openInputFile(path, cause)   the file as a stdio stream, or null with the
//                                cause ("No such file or directory", ...)
//
// Unless asked to wait for a writer (the command line does, as a plain read
// would), never blocks opening a FIFO (a FIFO with no writer yet reads as
// empty: the windows must not stall their event loop); then reads with
// blocking, so that a writer's pauses do not end the file.
// A directory is refused with EISDIR's text. size, when given, is set to a
// regular file's size, or -1.
#pragma once

#include <cstdio>
#include <string>

std::FILE* openInputFile(const char* path, std::string* cause, long long* size = nullptr,
                         bool waitForWriter = false);
