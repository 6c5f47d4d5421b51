/*
 * Opens a descriptor first, checks it with fstat, then wraps it in a stdio stream, so type and
 * size describe the very file that will be read.
 */
#include "commands/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* openInputFile(const char* path, std::string* cause, long long* size, bool waitForWriter)
{
    auto fail = [cause](int error) -> std::FILE* {
        if (cause)
            *cause = error ? std::strerror(error) : "no file name";
        return nullptr;
    };
    if (!path)
        return fail(0);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | (waitForWriter ? 0 : O_NONBLOCK));
    if (fd < 0)
        return fail(errno);
    struct stat st;
    // A read-only open of a directory succeeds, so it is turned away here.
    int statError = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (statError) {
        ::close(fd);
        return fail(statError);
    }
    if (size)
        *size = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
    // Opened; from here a FIFO's writer may pause without that ending the file.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* in = fdopen(fd, "r");
    if (!in) {
        // Saved first, as close may overwrite errno.
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    // The stream now owns fd: the caller's fclose closes both.
    return in;
}
