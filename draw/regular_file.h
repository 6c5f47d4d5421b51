// A whole regular file read into memory with a bound on its size: what every
// reader of a file from elsewhere (a robot and its meshes, the session and
// preset files) takes its bytes through.
//
//   readRegularFile(path, limit, limitText, bytes, cause, followLinks)
//       Read; Missing when it or its folder is not there; or Failed with
//       the cause: the system's text, "it is not a regular file" (a FIFO,
//       a device or a folder, opened without blocking and never read), or
//       "it is larger than " and limitText (also when it grows past limit
//       while read). Missing sets the cause too.
#pragma once

#include <cstddef>
#include <string>

enum class FileRead { Read, Missing, Failed };

FileRead readRegularFile(const std::string& path, std::size_t limit, const std::string& limitText,
                         std::string* bytes, std::string* cause, bool followLinks = true);
