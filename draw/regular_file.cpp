/*
 * The path is opened once, and the type check, the size check and the reading all use that one
 * descriptor, so they concern the same file. The size from fstat refuses a large file early, while
 * the running total in the loop keeps the bound during reading.
 */
#include "draw/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileRead readRegularFile(const std::string& path, std::size_t limit, const std::string& limitText,
                         std::string* bytes, std::string* cause, bool followLinks)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *cause = std::strerror(errno);
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    }
    const std::string tooLarge = "it is larger than " + limitText;
    struct stat s;
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        *cause = "it is not a regular file";
        return FileRead::Failed;
    }
    if (static_cast<unsigned long long>(s.st_size) > limit) {
        close(fd);
        *cause = tooLarge;
        return FileRead::Failed;
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The cause is taken before close, which may change errno.
        if (n < 0) {
            *cause = std::strerror(errno);
            close(fd);
            return FileRead::Failed;
        }
        if (n == 0)
            break;
        // With a limit of 100, 90 bytes held and 20 just read, 110 is refused before the append,
        // so bytes never grows past limit.
        if (bytes->size() + static_cast<std::size_t>(n) > limit) {  // it grew while read
            close(fd);
            *cause = tooLarge;
            return FileRead::Failed;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return FileRead::Read;
}
