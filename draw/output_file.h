// A file written so that a failed save never destroys what was there.
//
//   open(path)  regular or new target: a temporary file in the target's
//               directory; device or FIFO target (e.g. /dev/full): the target
//               itself, opened without blocking
//   stream()    the stdio stream to write to
//   commit()    flush, sync, close and rename over the target; false when any
//               write, the flush or the close failed (the temporary is removed)
//   abandon()   close and remove the temporary; the destructor does it too
//
// errorText() names the first failure for a diagnostic line.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const char* path);
    std::FILE* stream() const { return file; }
    bool isOpen() const { return file != nullptr; }
    bool commit();
    void abandon();
    const std::string& errorText() const { return error; }

private:
    void fail(const char* what, int err);

    std::FILE* file = nullptr;
    std::string target;
    std::string temporary;  // empty when writing the target in place
    std::string error;
};
