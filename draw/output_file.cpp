#include "draw/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "draw/message_line.h"

namespace {

const char* const aclName = "system.posix_acl_access";
const char* const defaultAclName = "system.posix_acl_default";

// Held while a save opens, commits or ends, and by a signal that ends the
// program, so that the signal finds every temporary named and no commit half
// done. Never destroyed: the signal thread may take it during exit.
std::recursive_mutex& saveMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

std::set<OutputFile*>& liveSaves()
{
    static std::set<OutputFile*>* saves = new std::set<OutputFile*>;
    return *saves;
}

std::string& pendingWarnings()
{
    static std::string* text = new std::string;
    return *text;
}

sigset_t interruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored from the start (nohup, a background job) stays ignored.
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    return set;
}

// The access list and mode a plain create with mode 0666 gives a new file in
// dir: its default list masked by the mode, as the kernel does it (the umask
// plays no part then). False when dir has no default list. The list is left
// empty when the mode says all of it.
bool inheritedAccess(const std::string& dir, std::string& acl, mode_t& createdMode)
{
    ssize_t n = getxattr(dir.c_str(), defaultAclName, nullptr, 0);
    std::string value(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        n = getxattr(dir.c_str(), defaultAclName, &value[0], value.size());
    // A version word, then entries of a 16-bit tag, 16-bit permissions and a 32-bit id.
    const std::size_t header = 4, entry = 8;
    if (n <= static_cast<ssize_t>(header) || (static_cast<std::size_t>(n) - header) % entry != 0)
        return false;
    value.resize(static_cast<std::size_t>(n));
    enum : std::uint16_t { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
    mode_t mode = 0666;
    std::size_t groupAt = 0, maskAt = 0;
    bool extended = false;
    auto field = [&](std::size_t at) {
        std::uint16_t v;
        std::memcpy(&v, &value[at], sizeof v);
        return static_cast<mode_t>(v);
    };
    // Masks an entry's permissions by three bits of the mode, and those mode bits by the result.
    auto mask = [&](std::size_t at, int shift) {
        std::uint16_t kept = static_cast<std::uint16_t>(field(at + 2) & ((mode >> shift) & 7));
        std::memcpy(&value[at + 2], &kept, sizeof kept);
        mode = (mode & ~(07u << shift)) | (static_cast<mode_t>(kept) << shift);
    };
    for (std::size_t at = header; at < value.size(); at += entry) {
        switch (field(at)) {
        case UserObj: mask(at, 6); break;
        case Other: mask(at, 0); break;
        case GroupObj: groupAt = at; break;
        case Mask: maskAt = at; extended = true; break;
        case User:
        case Group: extended = true; break;
        default: return false;
        }
    }
    if (!groupAt)
        return false;
    mask(maskAt ? maskAt : groupAt, 3);  // the mask stands for the group bits when there is one
    createdMode = mode;
    if (extended)
        acl = value;
    else
        acl.clear();
    return true;
}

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

namespace {

std::atomic<void (*)()> signalEndHook{nullptr};
std::atomic<bool> signalEnding{false};

}  // namespace

void setSignalEndHook(void (*hook)())
{
    signalEndHook = hook;
}

bool endingBySignal()
{
    return signalEnding;
}

void endBySignal(int sig)
{
    signalEnding = true;
    // Kept to the end: a commit under way finishes first, and none starts after.
    saveMutex().lock();
    if (void (*hook)() = signalEndHook)
        hook();
    for (OutputFile* save : liveSaves())
        save->removeLeftovers();
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action ends the program
}

namespace {

void takeSaveSignals(int notifyFd)
{
    std::signal(SIGXFSZ, SIG_IGN);
    // Blocked here, so in every thread started after; only the waiting thread takes them.
    sigset_t set = interruptSignals();
    if (sigisemptyset(&set))
        return;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Returns once the thread runs: a process forked later (a drawing
    // process) must not copy a lock its start-up holds, the sanitizers'
    // allocator's among them.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    std::thread([set, notifyFd, started = std::move(started)]() mutable {
        started.set_value();
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0)
                continue;
            if (notifyFd < 0)
                endBySignal(sig);
            unsigned char byte = static_cast<unsigned char>(sig);
            (void)!::write(notifyFd, &byte, 1);
        }
    }).detach();
    running.wait();
}

}  // namespace

void handleSaveSignals(int notifyFd)
{
    static std::once_flag once;
    std::call_once(once, [notifyFd] { takeSaveSignals(notifyFd); });
}

std::string OutputFile::takeWarnings()
{
    std::lock_guard<std::recursive_mutex> lock(saveMutex());
    std::string text;
    text.swap(pendingWarnings());
    return text;
}

void OutputFile::fail(const char* what, int err)
{
    if (error.empty())
        error = std::string(what) + " " + target + ": " + std::strerror(err);
}

bool OutputFile::open(const char* path)
{
    std::lock_guard<std::recursive_mutex> lock(saveMutex());
    abandon();
    error.clear();
    writeErrno = 0;
    liveSaves().insert(this);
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
            tmp = -1;
            unlink(temporary.c_str());
            temporary.clear();
            if (reason.empty())
                reason = "it cannot be replaced";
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
    std::string names(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        size = flistxattr(targetFd, &names[0], names.size());
    if (size < 0) {
        if (errno == ENOTSUP || errno == ENOSYS)
            return true;  // no attributes at all
        reason = std::string("its attributes cannot be listed: ") + std::strerror(errno);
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

bool OutputFile::write(const void* bytes, std::size_t size)
{
    if (!file)
        return false;
    if (std::fwrite(bytes, 1, size, file) == size)
        return true;
    if (!writeErrno)
        writeErrno = errno ? errno : EIO;
    return false;
}

bool OutputFile::commit()
{
    if (!file)
        return false;
    // A pipe's commit may wait for its reader as long as it likes: no lock.
    std::unique_lock<std::recursive_mutex> lock(saveMutex(), std::defer_lock);
    if (way != Way::Direct)
        lock.lock();
    bool ok = flushAll() && install();
    if (ok)
        settle();
    abandon();
    return ok;
}

bool OutputFile::commitBoth(OutputFile& first, OutputFile& second)
{
    std::lock_guard<std::recursive_mutex> lock(saveMutex());
    // Every byte of both out before either file changes; then the first
    // can be taken back when the second cannot be put in.
    bool ok = first.file && second.file && first.flushAll() && second.flushAll();
    first.undoable = true;
    ok = ok && first.install();
    if (ok && !second.install()) {
        ok = false;
        if (first.undoInstall())
            second.error += " (" + first.target + " was put back)";
        else
            second.error += "; " + first.error;
    }
    if (ok) {
        first.settle();
        second.settle();
    }
    first.abandon();
    second.abandon();
    return ok;
}

// Every byte written and synced, or the cause of the failure kept.
bool OutputFile::flushAll()
{
    bool ok = true;
    if (std::ferror(file)) {
        // stdio keeps no errno for an earlier failed write; report the usual cause.
        fail("cannot write", writeErrno ? writeErrno : errno ? errno : EIO);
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
        break;
    case Way::InPlace:
        if (std::fclose(file) != 0 && ok) {
            fail("cannot write", errno);
            ok = false;
        }
        file = nullptr;
        break;
    }
    return ok;
}

// Makes the new content the file's.
bool OutputFile::install()
{
    switch (way) {
    case Way::Replace: return commitReplacement();
    case Way::InPlace: return writeInPlace(collected, collectedSize);
    case Way::Direct: break;
    }
    return true;
}

// Takes back an install when the undoable save kept what it replaced.
bool OutputFile::undoInstall()
{
    if (previousKept) {
        if (writeAll(targetFd, previous.data(), previous.size()) &&
            ftruncate(targetFd, static_cast<off_t>(previous.size())) == 0 && fsync(targetFd) == 0)
            return true;
        fail("cannot put back", errno);
        return false;
    }
    if (way == Way::Replace && fresh && file) {
        struct stat mine, there;
        if (fstat(fileno(file), &mine) == 0 && stat(replaced.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
            mine.st_ino == there.st_ino && unlink(replaced.c_str()) == 0)
            return true;
        fail("cannot remove", errno);
        return false;
    }
    if (way == Way::Replace && !aside.empty()) {
        if (std::rename(aside.c_str(), replaced.c_str()) == 0) {
            aside.clear();
            syncDirectory(directoryOf(replaced));
            return true;
        }
        int err = errno;
        if (error.empty())
            error = "cannot put back " + target + ": " + std::strerror(err) + "; the previous file is " + aside;
        aside.clear();  // kept on disk: it holds the only copy
        return false;
    }
    if (error.empty())
        error = "cannot put back " + target + ": no copy of it was kept";
    return false;
}

// The save is final: what was kept for an undo goes, and the warning is told.
void OutputFile::settle()
{
    created = false;  // the file the save made is the saved file now
    if (!aside.empty()) {
        unlink(aside.c_str());
        aside.clear();
    }
    if (!warning.empty()) {
        printLine("%s\n", warning.c_str());
        pendingWarnings() += warning + "\n";
        warning.clear();
    }
}

bool OutputFile::commitReplacement()
{
    int tmp = fileno(file);
    // The temporary took the directory's default list masked by 0600; the
    // file gets the old file's list, or for a new name what a plain create gives.
    std::string acl = keptAcl;
    mode_t mode = finalMode;
    if (fresh)
        inheritedAccess(directoryOf(replaced), acl, mode);
    if (acl.empty() && fremovexattr(tmp, aclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        fail("cannot set the access list of", errno);
        return false;
    }
    if (fchmod(tmp, mode) != 0) {
        fail("cannot set the mode of", errno);
        return false;
    }
    if (!acl.empty() && fsetxattr(tmp, aclName, acl.data(), acl.size(), 0) != 0) {
        fail(fresh ? "cannot set the access list of" : "cannot keep the access list of", errno);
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
        // To be undone, the old file stays at the temporary's name until the save is final.
        moved = -1;
        if (undoable) {
            moved = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, replaced.c_str(), RENAME_EXCHANGE);
            if (moved == 0) {
                aside = temporary;
                temporary.clear();
                syncDirectory(directoryOf(replaced));
                return true;
            }
        }
        if (moved != 0 && (!undoable || errno == EINVAL || errno == ENOSYS))  // no exchange here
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
    // A file the user may write but not read is written as a plain write
    // would, without the copy.
    bool unreadable = !kept && (err == EACCES || err == EPERM);
    if (!kept && !unreadable) {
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
        if (unreadable)
            error += " (no copy of the previous content could be kept, as it cannot be read: the save cannot be undone)";
        else if (writeAll(targetFd, old.data(), old.size()) &&
                 ftruncate(targetFd, static_cast<off_t>(old.size())) == 0 && fsync(targetFd) == 0)
            error += " (the previous content was put back)";
        else
            error += std::string(" (the previous content could not be put back: ") + std::strerror(errno) + ")";
        return false;
    }
    warning = "Warning: " + target + " was written in place because " + reason;
    if (unreadable)
        warning += ", with no copy to put back on a failure as it cannot be read";
    warning += ": the save was not atomic";
    if (kept) {
        previous.swap(old);
        previousKept = true;
    }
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

// For a signal that ends the program: what this save made that is no file of the user's.
void OutputFile::removeLeftovers()
{
    if (!temporary.empty())
        unlink(temporary.c_str());
    removeCreatedTarget();
}

void OutputFile::restoreSigpipe()
{
    if (sigpipeSaved)
        std::signal(SIGPIPE, savedSigpipe);
    sigpipeSaved = false;
}

void OutputFile::abandon()
{
    std::lock_guard<std::recursive_mutex> lock(saveMutex());
    liveSaves().erase(this);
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
    undoable = false;
    aside.clear();  // only an undo that failed leaves it: it holds the previous file
    previous.clear();
    previous.shrink_to_fit();
    previousKept = false;
    warning.clear();
}
