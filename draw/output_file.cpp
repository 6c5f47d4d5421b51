#include "draw/output_file.h"
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "draw/message_line.h"

namespace {

const char* const aclName = "system.posix_acl_access";

mode_t defaultFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the file behind fd lives, checked against what fd is.
std::string locationOf(int fd, const char* given, const struct stat& st)
{
    char link[64], where[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, where, sizeof where - 1);
    std::string path;
    if (n > 0 && where[0] == '/') {
        path.assign(where, static_cast<std::size_t>(n));
    } else {
        // No /proc: the name itself, or what its links lead to.
        char* resolved = realpath(given, nullptr);
        if (!resolved)
            return "";
        path = resolved;
        std::free(resolved);
    }
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return "";
    return path;
}

bool writeAll(int fd, const char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, std::string& bytes)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pread(fd, &bytes[done], bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;  // shrunk meanwhile
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

void syncDirectory(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems cannot sync a directory; the rename itself is done.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        printLine("Warning: cannot sync directory %s: %s\n", dir.c_str(), std::strerror(errno));
    ::close(fd);
}

// A failed temporary that says the directory takes no new file: only then is
// writing in place the one way left.
bool admitsNoNewFile(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT || err == EMLINK;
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

    struct stat ls;
    if (lstat(path, &ls) != 0) {
        if (errno != ENOENT) {
            fail("cannot open", errno);
            return false;
        }
        // A new name: its replacement must not take a file that appears meanwhile.
        fresh = true;
        replaced = target;
        return startReplacement(defaultFileMode());
    }
    struct stat st;
    bool dangling = S_ISLNK(ls.st_mode) && stat(path, &st) != 0 && errno == ENOENT;
    return openExisting(path, dangling);
}

bool OutputFile::openExisting(const char* path, bool dangling)
{
    // As a plain write opens it, less the truncation: the kernel decides on
    // permissions and on following links (in sticky directories too). A
    // dangling link creates its target. Never block on a FIFO without a reader.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail("cannot open", errno);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fail("cannot open", errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // A FIFO or device cannot be replaced: written as it is.
        if (S_ISFIFO(st.st_mode)) {
            // A reader that leaves early must fail the save, not end the program.
            savedSigpipe = std::signal(SIGPIPE, SIG_IGN);
            sigpipeSaved = true;
        }
        file = fdopen(fd, "w");
        if (!file) {
            fail("cannot open", errno);
            ::close(fd);
            restoreSigpipe();
            return false;
        }
        way = Way::Direct;
        return true;
    }
    targetFd = fd;
    targetDev = st.st_dev;
    targetIno = st.st_ino;
    created = dangling;
    replaced = locationOf(fd, path, st);
    if (replaced.empty()) {
        reason = "its location cannot be told";
    } else if (st.st_nlink > 1) {
        reason = "it has other links";
    }
    if (reason.empty())
        return startReplacement(st.st_mode & 0777);  // no set-id bits carried over

    way = Way::InPlace;
    file = open_memstream(&collected, &collectedSize);
    if (!file) {
        fail("cannot open", errno);
        abandon();
        return false;
    }
    return true;
}

bool OutputFile::startReplacement(mode_t mode)
{
    finalMode = mode;
    // A fixed-length name, whatever the target's length; mode 0600 until commit.
    std::string name = directoryOf(replaced);
    name += name == "/" ? ".talven-save-XXXXXX" : "/.talven-save-XXXXXX";
    int tmp = mkostemp(&name[0], O_CLOEXEC);
    if (tmp < 0) {
        int err = errno;
        if (fresh || !admitsNoNewFile(err)) {
            fail(fresh ? "cannot create" : "cannot open", err);
            abandon();
            return false;
        }
        reason = std::string("its directory admits no new file: ") + std::strerror(err);
    } else {
        temporary = name;
        if (!fresh && !prepareReplacement(tmp)) {
            ::close(tmp);
            unlink(temporary.c_str());
            temporary.clear();
        }
    }
    if (!reason.empty()) {
        way = Way::InPlace;
        file = open_memstream(&collected, &collectedSize);
    } else {
        way = Way::Replace;
        file = fdopen(tmp, "w");
        if (!file)
            ::close(tmp);
    }
    if (!file) {
        fail("cannot open", errno);
        abandon();
        return false;
    }
    return true;
}

// Gives the replacement the target's owner, group and extended attributes;
// false (with the reason set) when one of them cannot be carried over.
bool OutputFile::prepareReplacement(int tmp)
{
    struct stat old, now;
    if (fstat(targetFd, &old) != 0 || fstat(tmp, &now) != 0) {
        reason = "its owner cannot be read";
        return false;
    }
    if (old.st_uid != now.st_uid || old.st_gid != now.st_gid) {
        uid_t owner = old.st_uid != now.st_uid ? old.st_uid : static_cast<uid_t>(-1);
        if (fchown(tmp, owner, old.st_gid) != 0) {
            reason = old.st_uid != now.st_uid ? "its owner would change" : "its group would change";
            return false;
        }
    }

    ssize_t size = flistxattr(targetFd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP || errno == ENOSYS;  // no attributes at all
    std::string names(static_cast<std::size_t>(size), '\0');
    size = flistxattr(targetFd, &names[0], names.size());
    if (size < 0) {
        reason = "its attributes cannot be read";
        return false;
    }
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        std::string value;
        ssize_t n = fgetxattr(targetFd, name, nullptr, 0);
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            n = fgetxattr(targetFd, name, &value[0], value.size());
        }
        if (n < 0) {
            reason = std::string("its attribute ") + name + " cannot be read";
            return false;
        }
        value.resize(static_cast<std::size_t>(n));
        if (std::strcmp(name, aclName) == 0) {
            keptAcl = value;  // set after the final mode, which would rewrite it
            continue;
        }
        if (fsetxattr(tmp, name, value.data(), value.size(), 0) != 0) {
            reason = std::string("its attribute ") + name + " cannot be kept";
            return false;
        }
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
    switch (way) {
    case Way::Direct:
        if (std::fclose(file) != 0 && ok) {
            fail("cannot close", errno);
            ok = false;
        }
        file = nullptr;
        break;
    case Way::Replace:
        if (ok && fsync(fileno(file)) != 0) {
            fail("cannot sync", errno);
            ok = false;
        }
        if (ok)
            ok = commitReplacement();
        break;
    case Way::InPlace:
        if (std::fclose(file) != 0 && ok) {
            fail("cannot write", errno);
            ok = false;
        }
        file = nullptr;
        if (ok)
            ok = writeInPlace(collected, collectedSize);
        break;
    }
    if (ok)
        created = false;  // the file the save made is the saved file now
    abandon();
    return ok;
}

bool OutputFile::commitReplacement()
{
    int tmp = fileno(file);
    if (fchmod(tmp, finalMode) != 0) {
        fail("cannot set the mode of", errno);
        return false;
    }
    if (!keptAcl.empty() && fsetxattr(tmp, aclName, keptAcl.data(), keptAcl.size(), 0) != 0) {
        fail("cannot keep the access list of", errno);
        return false;
    }
    int moved = 0;
    if (fresh) {
        moved = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, replaced.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL)  // a file system without the flag
            moved = std::rename(temporary.c_str(), replaced.c_str());
    } else {
        struct stat now;
        if (stat(replaced.c_str(), &now) != 0 || now.st_dev != targetDev || now.st_ino != targetIno) {
            if (error.empty())
                error = "cannot replace " + target + ": it was moved or replaced during the save";
            return false;
        }
        moved = std::rename(temporary.c_str(), replaced.c_str());
        if (moved != 0 && (errno == EBUSY || errno == EXDEV)) {
            // A file that cannot be replaced (a mount point): write it in place.
            int err = errno;
            reason = std::string("it cannot be replaced: ") + std::strerror(err);
            std::string bytes;
            if (!readAll(tmp, bytes)) {
                fail("cannot read back", errno);
                return false;
            }
            return writeInPlace(bytes.data(), bytes.size());
        }
    }
    if (moved != 0) {
        fail("cannot replace", errno);
        return false;
    }
    temporary.clear();
    syncDirectory(directoryOf(replaced));
    return true;
}

// Over the target itself, without truncating first; the old content is kept
// aside and put back when any step fails.
bool OutputFile::writeInPlace(const char* bytes, std::size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", targetFd);
    int reader = ::open(link, O_RDONLY | O_CLOEXEC);
    if (reader < 0 && errno == ENOENT) {
        // No /proc: the name, when it still leads to the same file.
        reader = ::open(replaced.empty() ? target.c_str() : replaced.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (reader >= 0 && (fstat(reader, &st) != 0 || st.st_dev != targetDev || st.st_ino != targetIno)) {
            ::close(reader);
            reader = -1;
            errno = ESTALE;
        }
    }
    std::string old;
    bool kept = reader >= 0 && readAll(reader, old);
    int err = errno;
    if (reader >= 0)
        ::close(reader);
    if (!kept) {
        fail("cannot keep a copy of", err);
        return false;
    }

    const char* step = nullptr;
    if (!writeAll(targetFd, bytes, size))
        step = "cannot write";
    else if (ftruncate(targetFd, static_cast<off_t>(size)) != 0)
        step = "cannot truncate";
    else if (fsync(targetFd) != 0)
        step = "cannot sync";
    if (step) {
        fail(step, errno);
        if (writeAll(targetFd, old.data(), old.size()) && ftruncate(targetFd, static_cast<off_t>(old.size())) == 0 &&
            fsync(targetFd) == 0)
            error += " (the previous content was put back)";
        else
            error += std::string(" (the previous content could not be put back: ") + std::strerror(errno) + ")";
        return false;
    }
    printLine("Warning: %s was written in place because %s: the save was not atomic\n", target.c_str(),
              reason.c_str());
    return true;
}

void OutputFile::removeCreatedTarget()
{
    // Only the empty file this save made through a dangling link.
    struct stat st;
    if (created && !replaced.empty() && stat(replaced.c_str(), &st) == 0 && st.st_dev == targetDev &&
        st.st_ino == targetIno && st.st_size == 0)
        unlink(replaced.c_str());
    created = false;
}

void OutputFile::restoreSigpipe()
{
    if (sigpipeSaved)
        std::signal(SIGPIPE, savedSigpipe);
    sigpipeSaved = false;
}

void OutputFile::abandon()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    std::free(collected);
    collected = nullptr;
    collectedSize = 0;
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    removeCreatedTarget();
    if (targetFd >= 0) {
        ::close(targetFd);
        targetFd = -1;
    }
    restoreSigpipe();
    way = Way::Replace;
    replaced.clear();
    reason.clear();
    keptAcl.clear();
    fresh = false;
}
