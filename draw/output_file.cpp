#include "draw/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t defaultFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void OutputFile::fail(const char* what, int err)
{
    if (error.empty())
        error = std::string(what) + " " + target + ": " + std::strerror(err);
}

bool OutputFile::open(const char* path)
{
    abandon();
    error.clear();
    if (!path || !*path) {
        error = "no file name";
        return false;
    }
    target = path;

    // Replace the file a symbolic link points to, not the link.
    struct stat ls;
    if (lstat(path, &ls) == 0 && S_ISLNK(ls.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved))
            target = resolved;
    }

    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        fail("cannot write", EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or FIFO cannot be replaced; write it in place. Never block
        // on a FIFO that nobody reads.
        int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || !(file = fdopen(fd, "w"))) {
            fail("cannot open", errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        return true;
    }

    std::string dir = ".", base = target;
    std::string::size_type slash = target.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    temporary = dir + (dir == "/" ? "" : "/") + "." + base + ".XXXXXX";
    std::string name = temporary;
    int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        temporary.clear();
        // A writable file in a directory we may not create files in: the
        // only way to save is in place.
        if (exists && access(target.c_str(), W_OK) == 0) {
            file = std::fopen(target.c_str(), "w");
            if (file)
                return true;
            err = errno;
        }
        fail("cannot open", err);
        return false;
    }
    temporary = name;
    fchmod(fd, exists ? (st.st_mode & 0777) : defaultFileMode());  // no set-id bits carried over
    file = fdopen(fd, "w");
    if (!file) {
        fail("cannot open", errno);
        ::close(fd);
        unlink(temporary.c_str());
        temporary.clear();
        return false;
    }
    return true;
}

bool OutputFile::commit()
{
    if (!file)
        return false;
    bool ok = true;
    if (std::ferror(file)) {
        // stdio keeps no errno for an earlier failed write; report the usual cause.
        fail("cannot write", errno ? errno : EIO);
        ok = false;
    }
    if (ok && std::fflush(file) != 0) {
        fail("cannot write", errno);
        ok = false;
    }
    if (ok && !temporary.empty() && fsync(fileno(file)) != 0) {
        fail("cannot sync", errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        fail("cannot close", errno);
        ok = false;
    }
    file = nullptr;
    if (!temporary.empty()) {
        if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
            fail("cannot replace", errno);
            ok = false;
        }
        if (!ok)
            unlink(temporary.c_str());
        temporary.clear();
    }
    return ok;
}

void OutputFile::abandon()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
}
