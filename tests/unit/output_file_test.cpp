// The shared save, tried as root and as an unprivileged user against the files
// a save meets: others' files, links, shared directories, mounts and failures
// injected at each stage. Every case checks what the user is told (the return,
// the cause, the warning line) and what is on disk afterwards (bytes, owner,
// group, mode, links, inode, and no temporary left behind).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <ftw.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sstream>
#include <string>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "draw/output_file.h"
#include "support/file_text.h"

namespace {

// The saver takes this number as its user and its group. The ids here need no account, as the
// kernel compares numbers only.
constexpr uid_t nobody = 65534;
constexpr uid_t otherUser = 4242;
constexpr gid_t otherGroup = 4243;
const std::string oldBytes = "old content\n";

// Gives the same bytes at every call, since the save, the final comparison and the hard link check
// each build their own copy. At just over 40000 bytes it spans several pages and goes far past the
// 1000-byte limit of the size-limit cases.
std::string newBytes()
{
    std::string s;
    for (int i = 0; s.size() < 40000; ++i)
        s += "new line " + std::to_string(i) + "\n";
    return s;
}

// Gives 0 when the entry is absent or unreadable, so a kernel without the setting counts as one
// that has it switched off.
int sysctlValue(const char* name)
{
    std::ifstream in(std::string("/proc/sys/fs/") + name);
    int v = 0;
    in >> v;
    return v;
}

// A directory of its own for each case, with the mounts the case made.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal. It creates the directory with mode 0700, hence the chmod below.
        char pattern[] = "/tmp/talven-save-test-XXXXXX";
        root = mkdtemp(pattern);
        chmod(root.c_str(), 0755);  // the unprivileged saver must reach it
    }
    ~Scratch()
    {
        // Newest first, so a bind mount goes before the tmpfs its source lies on. Mounts must be
        // gone before rm runs, as a mount point cannot be removed; the detach flag unmounts even
        // what is still in use.
        for (auto m = mounts.rbegin(); m != mounts.rend(); ++m)
            umount2(m->c_str(), MNT_DETACH);
        std::string cmd = "rm -rf '" + root + "'";
        (void)!std::system(cmd.c_str());
    }

    std::string at(const std::string& name) const { return root + "/" + name; }

    // The mode is set by chmod because mkdir would pass it through the umask: 0777 under 022 would
    // come out as 0755. It follows chown, which may clear mode bits. An id of -1 leaves that owner
    // or group alone, so callers without root can use the defaults.
    std::string dir(const std::string& name, mode_t mode, uid_t uid = -1, gid_t gid = -1)
    {
        std::string p = at(name);
        mkdir(p.c_str(), 0700);
        chown(p.c_str(), uid, gid);
        chmod(p.c_str(), mode);
        return p;
    }

    // The bytes go in before the final owner and mode, since an ordinary user could not open a
    // 0444 file for writing. A name such as "d/f.pos" needs its directory made first.
    std::string file(const std::string& name, mode_t mode, uid_t uid = -1, gid_t gid = -1,
                     const std::string& bytes = oldBytes)
    {
        std::string p = at(name);
        std::ofstream(p, std::ios::binary) << bytes;
        chown(p.c_str(), uid, gid);
        chmod(p.c_str(), mode);
        return p;
    }

    std::string link(const std::string& name, const std::string& to, uid_t uid = -1)
    {
        std::string p = at(name);
        symlink(to.c_str(), p.c_str());
        // lchown changes the link itself; chown would follow it and change the owner of the
        // target.
        lchown(p.c_str(), uid, uid);
        return p;
    }

    std::string tmpfs(const std::string& name, const char* options)
    {
        std::string p = dir(name, 0755);
        // Failures are thrown so that the test body can turn them into a skip, for example in a
        // container that does not allow mounts. Only a mount that succeeded is recorded for the
        // destructor.
        if (mount("tmpfs", p.c_str(), "tmpfs", 0, options) != 0)
            throw std::runtime_error(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
        mounts.push_back(p);
        return p;
    }

    // Takes the last free page of the file system dir is on.
    void fill(const std::string& dir)
    {
        int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        char page[4096] = {};
        // Ends at the first write that stores nothing. The filler file stays, and as setups run
        // before the first listing it does not count as a leftover of the save.
        while (write(fd, page, sizeof page) > 0) {
        }
        ::close(fd);
    }

    // The path mounted onto must already exist and be of the same kind, so callers first create a
    // plain file there. Until the unmount, that path shows the other file's bytes and inode.
    void bind(const std::string& from, const std::string& onto)
    {
        if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error(std::string("cannot bind-mount: ") + std::strerror(errno));
        mounts.push_back(onto);
    }

    // Every name below the root, links not followed, mounts included.
    std::set<std::string> listing() const
    {
        // nftw takes a plain function pointer with no argument for the caller's data, so the
        // lambda cannot capture and reaches the result through these statics. They are set anew on
        // each call, and two listings must not run at once.
        static std::set<std::string>* names;
        static std::size_t skip;
        std::set<std::string> result;
        names = &result;
        skip = root.size();
        nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) {
            // Paths are kept relative to the root, with a leading slash; the root itself becomes
            // the empty string.
            names->insert(std::string(p).substr(skip));
            return 0;
        }, 16, FTW_PHYS);
        return result;
    }

    std::string root;
    // In the order they were made, which the destructor relies on.
    std::vector<std::string> mounts;
};

// A POSIX access list as the kernel keeps it in an attribute: version 2,
// then a tag, permissions and id per entry.
struct AclEntry {
    // 8 bytes without padding, so a list of five entries is 4 + 5 * 8 = 44 bytes and can be handed
    // to the kernel as it lies in memory.
    std::uint16_t tag, perm;
    std::uint32_t id;
};
struct Acl {
    std::uint32_t version;
    AclEntry e[5];
};

// Owner rwx, user 4242 rw-, group r-x, mask rwx, other r-x for what dir gets.
void giveDefaultList(const std::string& dir)
{
    // Entries stand in the order of the comment above, and those that name no particular user
    // carry an id of all ones. This list applies to files created in the directory later, not to
    // the ones already there.
    Acl list = {2, {{0x01, 7, ~0u}, {0x02, 6, otherUser}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}}};
    if (setxattr(dir.c_str(), "system.posix_acl_default", &list, sizeof list, 0) != 0)
        throw std::runtime_error("no default access lists here");
}

// The two names differ when the save goes through a link: the user types the link, but the bytes
// land in its target.
struct Target {
    std::string save;   // the name the user types
    std::string check;  // the file whose bytes and attributes matter ("" when none)
};

struct Attributes {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
};

// Caller: whoever runs the test (root in CI); Root: root's powers needed for
// the setup or the save; Nobody: root sets up, an unprivileged user saves
// (InGroup: who is also in the other group).
enum class Saver { Caller, Root, Nobody, NobodyInGroup };

// Stands for the caller's user or group id in the expected attributes.
constexpr uid_t caller = static_cast<uid_t>(-2);

// On success the cause is null and the attributes are compared; on failure the attributes are
// ignored, and the file is compared with its state before the save.
struct Expected {
    bool saved;
    const char* cause;  // in the error text on failure
    bool inPlace;       // the warning line that the save was not atomic
    Attributes after;   // when saved; a failure must leave everything as it was
};

// Rows are filled in by position and may stop early, as the last four members have defaults. A row
// that needs a later one must spell out those before it, such as RLIM_INFINITY, nullptr, -1 ahead
// of a warning text. The extra check runs only after a successful save that has a file to check.
struct Case {
    const char* name;
    Saver saver;
    std::function<Target(Scratch&)> setup;
    Expected expect;
    rlim_t sizeLimit = RLIM_INFINITY;
    std::function<void(const std::string& check)> also = nullptr;
    long failingCall = -1;          // a system call that fails with EIO in the saver
    const char* warningHas = nullptr;
};

struct Result {
    bool saved = false;
    std::string error;
    std::string stderrText;
};

// Reads until end of file, which comes only once every write end is closed. The caller must
// therefore close its own write end first, or this waits forever. It also closes the descriptor it
// was given.
std::string drain(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// From now on the call fails with EIO in this process (a seccomp filter).
bool failWithEio(long call)
{
    // Loads the number of the system call and compares it. On a match the jump skips nothing and
    // reaches the line returning EIO; otherwise it skips one and reaches the line that allows the
    // call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // A process without privileges may install a filter only after giving up the gain of new ones,
    // so that call comes first. A filter cannot be removed again, which is why this is called only
    // in the child.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs one save in a child so that the user, the limits and the signals it
// takes on end with it.
Result saveInChild(const Case& c, const std::string& path, const std::string& bytes)
{
    // One pipe carries the outcome, the other whatever the save prints to stderr, so the warning
    // line can be checked apart from the error text.
    int result[2], err[2];
    if (pipe(result) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe");
    // Text still buffered would be copied into the child by fork and could then turn up as output
    // of the save.
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(result[0]);
        ::close(err[0]);
        dup2(err[1], 2);
        // Fixed here so that a new file is expected as 0644 whatever umask the tests were started
        // with.
        umask(022);
        gid_t groups[] = {otherGroup};
        bool member = c.saver == Saver::NobodyInGroup;
        // Groups go first, then the group id, then the user id: once the user is no longer root,
        // the process may not change the others. Nobody gets an empty group list, so that none of
        // root's groups remain to grant access.
        if ((c.saver == Saver::Nobody || member) &&
            (setgroups(member ? 1 : 0, groups) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
             setresuid(nobody, nobody, nobody) != 0))
            _exit(3);
        handleSaveSignals(-1);  // as the program starts
        // Writing past this limit raises SIGXFSZ, which by default ends the process, so the cases
        // expecting "File too large" also need that signal not to be fatal. The limit applies to
        // regular files, so the outcome still gets through the pipe.
        if (c.sizeLimit != RLIM_INFINITY) {
            rlimit limit = {c.sizeLimit, c.sizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Comes last in the preparation, so that the failing call affects the save and not the
        // steps that set up the child.
        if (c.failingCall >= 0 && !failWithEio(c.failingCall))
            _exit(4);
        std::string text;
        {
            // Lives in a block of its own so that its destructor has run before the child reports
            // and leaves; _exit runs no destructors, and the parent looks for leftover files next.
            OutputFile out;
            // The stream is touched only if the open succeeded. A short write counts as a failure
            // even if the commit then reports none.
            bool ok = out.open(path.c_str()) && std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) == bytes.size();
            // The commit stands on the left so that it runs even after a failed open or write; the
            // other way round, && would skip it. The error text is read after it, as the commit
            // may be what fails.
            ok = out.commit() && ok;
            text = (ok ? "1" : "0") + out.errorText();
        }
        (void)!write(result[1], text.data(), text.size());
        // Leaves without flushing stdio buffers or running exit handlers copied from the test
        // program, which belong to the parent.
        _exit(0);
    }
    ::close(result[1]);
    ::close(err[1]);
    Result r;
    std::string text = drain(result[0]);
    r.stderrText = drain(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit 3 means the user could not be changed and 4 that the filter could not be installed. The
    // throw happens outside the test's try block, so it shows as a failure and not as a skip.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        throw std::runtime_error("the saving child failed, status " + std::to_string(status));
    // The first character is the outcome and the rest the error text, so a clean save sends just
    // "1".
    r.saved = text[0] == '1';
    r.error = text.substr(1);
    return r;
}

// One short of the usual limit of 255 bytes for a name, so a temporary named by adding two or more
// characters to the target's name could not be created.
std::string longName(char fill) { return std::string(250, fill) + ".pos"; }  // 254 characters

// The rows are data only: the setups run later, inside the test, each in its own Scratch. The
// kernel settings are read here, because two of the expected outcomes depend on them.
std::vector<Case> cases()
{
    const bool linksProtected = sysctlValue("protected_symlinks") != 0;
    const bool regularProtected = sysctlValue("protected_regular") != 0;
    const char* const denied = "Permission denied";
    return {
        {"NewFile", Saver::Caller,
         [](Scratch& s) { return Target{s.at("new.pos"), s.at("new.pos")}; },
         {true, nullptr, false, {caller, caller, 0644, 1}}},
        {"ExistingFileKeepsItsMode", Saver::Caller,
         [](Scratch& s) { return Target{s.file("f.pos", 0640), s.at("f.pos")}; },
         {true, nullptr, false, {caller, caller, 0640, 1}}},
        {"ReadOnlyFileRefusedToItsOwner", Saver::Nobody,
         [](Scratch& s) { return Target{s.file("f.pos", 0444, nobody, nobody), s.at("f.pos")}; },
         {false, denied, false, {}}},
        {"ReadOnlyFileWrittenByRootAsAPlainWriteWould", Saver::Root,
         [](Scratch& s) { return Target{s.file("f.pos", 0444), s.at("f.pos")}; },
         {true, nullptr, false, {0, 0, 0444, 1}}},
        {"AnotherUsersFileIn0777Directory", Saver::Nobody,
         [](Scratch& s) {
             // The directory would let this user rename a new file over the old one, yet the file
             // itself may not be written. The save must go by the file's permission and refuse.
             s.dir("d", 0777);
             return Target{s.file("d/f.pos", 0644, otherUser, otherGroup), s.at("d/f.pos")};
         },
         {false, denied, false, {}}},
        {"AnotherUsersFileIn1777Directory", Saver::Nobody,
         [](Scratch& s) {
             s.dir("d", 01777);
             return Target{s.file("d/f.pos", 0644, otherUser, otherGroup), s.at("d/f.pos")};
         },
         {false, denied, false, {}}},
        {"AnotherUsersWritableFileIn1777DirectoryKeepsItsOwner", Saver::Nobody,
         [](Scratch& s) {
             // Here the file is writable, but the sticky bit forbids replacing another user's
             // file, which leaves writing in place. With protected_regular on, the kernel also
             // refuses an open with O_CREAT on such a file.
             s.dir("d", 01777);
             return Target{s.file("d/f.pos", 0666, otherUser, otherGroup), s.at("d/f.pos")};
         },
         regularProtected ? Expected{false, denied, false, {}}
                          : Expected{true, nullptr, true, {otherUser, otherGroup, 0666, 1}}},
        {"AnotherUsersFileSavedByRootKeepsItsOwner", Saver::Root,
         [](Scratch& s) { return Target{s.file("f.pos", 0600, otherUser, otherGroup), s.at("f.pos")}; },
         {true, nullptr, false, {otherUser, otherGroup, 0600, 1}}},
        // The kernel decides, as for a plain write: refused where links in
        // sticky directories are protected, else the victim's own file.
        {"AnotherUsersLinkInStickyDirectory", Saver::Nobody,
         [](Scratch& s) {
             // The link belongs neither to the saver nor to the owner of the sticky directory,
             // which is the combination protected_symlinks refuses to follow.
             s.dir("shared", 01777);
             s.dir("home", 0755, nobody, nobody);
             std::string victim = s.file("home/work.pos", 0644, nobody, nobody);
             return Target{s.link("shared/trap.pos", victim, otherUser), victim};
         },
         linksProtected ? Expected{false, denied, false, {}}
                        : Expected{true, nullptr, false, {nobody, nobody, 0644, 1}}},
        {"LinkInStickyDirectoryToAFileTheSaverMayNotWrite", Saver::Nobody,
         [](Scratch& s) {
             // Refused under either kernel setting, by the link protection or else by the 0644
             // mode of root's file, so one expected outcome is enough.
             s.dir("shared", 01777);
             std::string victim = s.file("system.pos", 0644);
             return Target{s.link("shared/trap.pos", victim, otherUser), victim};
         },
         {false, denied, false, {}}},
        {"DanglingLinkCreatesItsTarget", Saver::Caller,
         [](Scratch& s) {
             // Only the file is absent; its directory must exist. The listing afterwards has to
             // gain the target's name, and the link must still be there.
             s.dir("sub", 0755);
             return Target{s.link("l.pos", s.at("sub/made.pos")), s.at("sub/made.pos")};
         },
         {true, nullptr, false, {caller, caller, 0644, 1}}},
        {"LinkLoopFailsWithItsCause", Saver::Caller,
         [](Scratch& s) {
             // Each link names the other. There is no file to check, so only the outcome, the
             // messages and the listing are compared.
             s.link("b.pos", s.at("a.pos"));
             return Target{s.link("a.pos", s.at("b.pos")), ""};
         },
         {false, "Too many levels of symbolic links", false, {}}},
        {"HardLinkedFileWrittenInPlace", Saver::Caller,
         [](Scratch& s) {
             // Replacing f.pos would leave g.pos with the old bytes, so a save that keeps both
             // names together must write in place. The extra check finds g.pos by cutting the five
             // characters "f.pos" off the path.
             std::string f = s.file("f.pos", 0644);
             link(f.c_str(), s.at("g.pos").c_str());
             return Target{f, f};
         },
         {true, nullptr, true, {caller, caller, 0644, 2}},
         RLIM_INFINITY,
         [](const std::string& check) { EXPECT_EQ(slurp(check.substr(0, check.size() - 5) + "g.pos"), newBytes()); }},
        {"GroupKeptByRoot", Saver::Root,
         [](Scratch& s) { return Target{s.file("f.pos", 0640, 0, otherGroup), s.at("f.pos")}; },
         {true, nullptr, false, {0, otherGroup, 0640, 1}}},
        {"GroupTheSaverIsNotInWrittenInPlace", Saver::Nobody,
         [](Scratch& s) {
             // The saver owns the directory and could create a replacement, but may not give it a
             // group it does not belong to. Writing in place is what keeps the group.
             s.dir("d", 0755, nobody, nobody);
             return Target{s.file("d/f.pos", 0660, nobody, otherGroup), s.at("d/f.pos")};
         },
         {true, nullptr, true, {nobody, otherGroup, 0660, 1}}},
        {"GroupTheSaverIsInKeptOnTheReplacement", Saver::NobodyInGroup,
         [](Scratch& s) {
             // The same files as in the case before, but membership of the group lets the saver
             // set it on a new file, so no warning is expected.
             s.dir("d", 0755, nobody, nobody);
             return Target{s.file("d/f.pos", 0660, nobody, otherGroup), s.at("d/f.pos")};
         },
         {true, nullptr, false, {nobody, otherGroup, 0660, 1}}},
        {"AttributeTheSaverCannotSetWrittenInPlace", Saver::Nobody,
         [](Scratch& s) {
             s.dir("d", 0755, nobody, nobody);
             std::string f = s.file("d/f.pos", 0644, nobody, nobody);
             // Setting an attribute in the security namespace takes privileges that root has here
             // and the saver lacks, so a replacement would lose the label.
             if (setxattr(f.c_str(), "security.talven", "label", 5, 0) != 0)
                 throw std::runtime_error(std::string("no security attributes here: ") + std::strerror(errno));
             return Target{f, f};
         },
         {true, nullptr, true, {nobody, nobody, 0644, 1}},
         RLIM_INFINITY,
         [](const std::string& check) {
             char value[16] = {};
             EXPECT_EQ(getxattr(check.c_str(), "security.talven", value, sizeof value), 5);
         }},
        {"LongNameNew", Saver::Caller,
         [](Scratch& s) { return Target{s.at(longName('n')), s.at(longName('n'))}; },
         {true, nullptr, false, {caller, caller, 0644, 1}}},
        {"LongNameExisting", Saver::Caller,
         [](Scratch& s) { return Target{s.file(longName('e'), 0644), s.at(longName('e'))}; },
         {true, nullptr, false, {caller, caller, 0644, 1}}},
        {"ReadOnlyDirectoryExistingFileWrittenInPlace", Saver::Nobody,
         [](Scratch& s) {
             // The saver may write the file but not add a name to its directory, so there is no
             // place for a temporary.
             s.dir("d", 0755);
             std::string f = s.file("d/f.pos", 0644, nobody, nobody);
             chmod(s.at("d").c_str(), 0555);
             return Target{f, f};
         },
         {true, nullptr, true, {nobody, nobody, 0644, 1}}},
        {"ReadOnlyDirectoryNewFileRefused", Saver::Nobody,
         [](Scratch& s) {
             s.dir("d", 0555, nobody, nobody);
             return Target{s.at("d/new.pos"), s.at("d/new.pos")};
         },
         {false, denied, false, {}}},
        {"FifoWithoutReaderFailsAtOnce", Saver::Caller,
         [](Scratch& s) {
             // Opening a FIFO for writing normally waits for a reader, which would hang the test.
             // With O_NONBLOCK the open fails at once with ENXIO, the error whose text is expected
             // here.
             mkfifo(s.at("pipe").c_str(), 0644);
             return Target{s.at("pipe"), ""};
         },
         {false, "No such device or address", false, {}}},
        {"DirectoryRefused", Saver::Caller,
         [](Scratch& s) { return Target{s.dir("d", 0755), ""}; },
         {false, "Is a directory", false, {}}},
        {"FileSizeLimitWhileReplacing", Saver::Caller,
         [](Scratch& s) { return Target{s.file("f.pos", 0644), s.at("f.pos")}; },
         {false, "File too large", false, {}},
         1000},
        {"FileSizeLimitWhileWritingInPlace", Saver::Caller,
         [](Scratch& s) {
             // The second link rules out a replacement, so the limit strikes at byte 1000 of about
             // 40000, when the file itself is already being written. The checks for a failed save
             // then demand the old bytes in the same inode.
             std::string f = s.file("f.pos", 0644);
             link(f.c_str(), s.at("g.pos").c_str());
             return Target{f, f};
         },
         {false, "File too large", false, {}},
         1000},
        {"DevFull", Saver::Caller,
         [](Scratch&) { return Target{"/dev/full", ""}; },
         {false, "No space left on device", false, {}}},
        {"FullTmpfsWhileReplacing", Saver::Root,
         [](Scratch& s) {
             s.tmpfs("small", "size=64k");
             // The file must exist before the fill, or there would be no page left for its old
             // bytes. The replacement then finds no room for its own.
             std::string f = s.file("small/f.pos", 0644);
             s.fill(s.at("small"));
             return Target{f, f};
         },
         {false, "No space left on device", false, {}}},
        {"FullTmpfsWhileWritingInPlace", Saver::Root,
         [](Scratch& s) {
             // The second link forces writing in place. The page the file already has can be
             // overwritten, but the new bytes need more pages, so the save fails part of the way
             // and the old content must be back afterwards.
             s.tmpfs("small", "size=64k");
             std::string f = s.file("small/f.pos", 0644);
             link(f.c_str(), s.at("small/g.pos").c_str());
             s.fill(s.at("small"));
             return Target{f, f};
         },
         {false, "No space left on device", false, {}}},
        {"TmpfsWithoutFreeInodesWrittenInPlace", Saver::Root,
         [](Scratch& s) {
             // Empty files use up the inodes while leaving most of the 1 MB free. The loop stops
             // when a create fails, so no temporary can be made, yet the existing file can still
             // grow.
             std::string d = s.tmpfs("small", "size=1m,nr_inodes=8");
             std::string f = s.file("small/f.pos", 0644);
             for (int i = 0; ::open((d + "/i" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) >= 0;
                  ++i) {
             }
             return Target{f, f};
         },
         {true, nullptr, true, {0, 0, 0644, 1}}},
        {"BindMountedFileWrittenInPlace", Saver::Root,
         [](Scratch& s) {
             // A name that is a mount point cannot be the target of a rename, so only writing in
             // place can work. Reading bound.pos afterwards goes through the mount to the bytes of
             // real.pos.
             std::string real = s.file("real.pos", 0644);
             s.dir("d", 0755);
             std::string bound = s.file("d/bound.pos", 0644);
             s.bind(real, bound);
             return Target{bound, bound};
         },
         {true, nullptr, true, {0, 0, 0644, 1}}},
        {"BindMountedFileOnFullTmpfs", Saver::Root,
         [](Scratch& s) {
             // The name lies in a directory with room to spare, but its bytes lie on the full
             // tmpfs, so free space beside the name does not help.
             std::string d = s.tmpfs("small", "size=64k");
             std::string real = s.file("small/real.pos", 0644);
             s.fill(d);
             s.dir("d", 0755);
             std::string bound = s.file("d/bound.pos", 0644);
             s.bind(real, bound);
             return Target{bound, bound};
         },
         {false, "No space left on device", false, {}}},
        {"ExtendedAttributesAndAccessListKept", Saver::Caller,
         [](Scratch& s) {
             std::string f = s.file("f.pos", 0640);
             if (setxattr(f.c_str(), "user.talven", "kept", 4, 0) != 0)
                 throw std::runtime_error("no user attributes here");
             // version 2; owner rw, user 4242 r, group r, mask r, other none
             struct Entry { std::uint16_t tag, perm; std::uint32_t id; };
             // The mask is r, the same as the group bits of 0640, so setting this list leaves the
             // mode the row expects unchanged.
             struct { std::uint32_t version; Entry e[5]; } acl = {
                 2, {{0x01, 6, ~0u}, {0x02, 4, otherUser}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}}};
             if (setxattr(f.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0)
                 throw std::runtime_error("no access lists here");
             return Target{f, f};
         },
         {true, nullptr, false, {caller, caller, 0640, 1}},
         RLIM_INFINITY,
         [](const std::string& check) {
             // Zero-filled, so the four bytes stored without a terminator can be compared as a
             // string.
             char value[64] = {};
             EXPECT_EQ(getxattr(check.c_str(), "user.talven", value, sizeof value), 4);
             EXPECT_STREQ(value, "kept");
             EXPECT_EQ(getxattr(check.c_str(), "system.posix_acl_access", value, sizeof value), 44);
         }},
        // A plain create takes the directory's default list masked by 0666,
        // whatever the umask: named user rw, mask rw, so mode 0664.
        {"NewFileTakesTheDirectorysDefaultAccessList", Saver::Caller,
         [](Scratch& s) {
             giveDefaultList(s.dir("d", 0755));
             return Target{s.at("d/new.pos"), s.at("d/new.pos")};
         },
         {true, nullptr, false, {caller, caller, 0664, 1}},
         RLIM_INFINITY,
         [](const std::string& check) {
             // The owner's 7 becomes 6, the mask's 7 becomes 6 and other's 5 becomes 4. The group
             // entry keeps its 5, because where there is a mask, the mask is what gets cut. The
             // mode shows the mask as its group bits, hence 0664.
             Acl expected = {2, {{0x01, 6, ~0u}, {0x02, 6, otherUser}, {0x04, 5, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}}};
             Acl got = {};
             ASSERT_EQ(getxattr(check.c_str(), "system.posix_acl_access", &got, sizeof got), ssize_t(sizeof got));
             EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
         }},
        // The replacement took the default list too; the file had none.
        {"ExistingFileInADirectoryWithADefaultListGetsNoList", Saver::Caller,
         [](Scratch& s) {
             std::string d = s.dir("d", 0755);
             std::string f = s.file("d/f.pos", 0640);
             // Given only after the file was made, so the file has no list of its own, while
             // anything created beside it from now on inherits one.
             giveDefaultList(d);
             return Target{f, f};
         },
         {true, nullptr, false, {caller, caller, 0640, 1}},
         RLIM_INFINITY,
         [](const std::string& check) {
             EXPECT_LT(getxattr(check.c_str(), "system.posix_acl_access", nullptr, 0), 0);
             // This error says that the attribute is absent, as opposed to a file system that does
             // not support it.
             EXPECT_EQ(errno, ENODATA);
         }},
        // Written as a plain write would, without the copy it cannot read.
        {"WriteOnlyFileOfAnotherUserWrittenInPlaceWithoutACopy", Saver::Nobody,
         [](Scratch& s) {
             // Mode 0622 lets others write but not read, so the saver cannot take a copy of the
             // old content. The warning must say so, as a failure part of the way could not be
             // undone.
             s.dir("d", 0777);
             return Target{s.file("d/f.pos", 0622, otherUser, otherGroup), s.at("d/f.pos")};
         },
         {true, nullptr, true, {otherUser, otherGroup, 0622, 1}},
         RLIM_INFINITY, nullptr, -1, "with no copy to put back on a failure as it cannot be read"},
        {"OwnWriteOnlyFileInAReadOnlyDirectoryWrittenInPlaceWithoutACopy", Saver::Nobody,
         [](Scratch& s) {
             // Neither route is open in full: the directory takes no temporary, and mode 0200
             // keeps even the owner from reading the old bytes. The test itself runs as root here,
             // so it can still read the result.
             s.dir("d", 0755);
             std::string f = s.file("d/f.pos", 0200, nobody, nobody);
             chmod(s.at("d").c_str(), 0555);
             return Target{f, f};
         },
         {true, nullptr, true, {nobody, nobody, 0200, 1}},
         RLIM_INFINITY, nullptr, -1, "with no copy to put back"},
        // Attributes that cannot be listed cannot be carried over: in place, saying why.
        {"AttributesThatCannotBeListedWrittenInPlace", Saver::Caller,
         [](Scratch& s) { return Target{s.file("f.pos", 0644), s.at("f.pos")}; },
         {true, nullptr, true, {caller, caller, 0644, 1}},
         RLIM_INFINITY, nullptr, SYS_flistxattr, "its attributes cannot be listed: Input/output error"},
    };
}

// googletest finds this by argument type and prints the row's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SaveCase : public ::testing::TestWithParam<Case> {};

// Takes a snapshot of the file and the names around it, runs the save in a child, then compares.
// What the user is told is checked first, then the listing, then the file: unchanged after a
// failure, or with the row's bytes and attributes after a success.
TEST_P(SaveCase, OutcomeAndFileOnDisk)
{
    const Case& c = GetParam();
    if (c.saver != Saver::Caller && geteuid() != 0)
        GTEST_SKIP() << "needs root: other users' files, set owners or mounts (the test command runs as root)";
    Scratch s;
    Target t;
    try {
        // A setup throws when the machine lacks something it needs, such as mounts or access
        // lists, which says nothing about the save; hence a skip.
        t = c.setup(s);
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    struct stat before {};
    // stat follows links, so this describes the file that holds the bytes.
    bool existed = !t.check.empty() && stat(t.check.c_str(), &before) == 0;
    std::string bytesBefore = existed ? slurp(t.check) : "";
    std::set<std::string> namesBefore = s.listing();

    Result r = saveInChild(c, t.save, newBytes());

    EXPECT_EQ(r.saved, c.expect.saved) << r.error;
    if (c.expect.cause) {
        EXPECT_NE(r.error.find(c.expect.cause), std::string::npos) << r.error;
    }
    if (!c.expect.saved) {
        // The message must carry the name as the user typed it, which for a link is the link and
        // not its target.
        EXPECT_NE(r.error.find(t.save), std::string::npos) << "the cause names the file: " << r.error;
    }
    bool warned = r.stderrText.find("the save was not atomic") != std::string::npos;
    EXPECT_EQ(warned, c.expect.inPlace) << r.stderrText;
    // Without a warning stderr must be empty, so a stray message fails the case too. Failed saves
    // are expected to print no warning, even those that had begun to write in place.
    EXPECT_EQ(r.stderrText.empty(), !warned) << r.stderrText;
    if (c.warningHas) {
        EXPECT_NE(r.stderrText.find(c.warningHas), std::string::npos) << r.stderrText;
    }

    // Nothing but the saved file may appear; no temporary stays.
    std::set<std::string> namesAfter = s.listing();
    // Cut to the same form as the listing: relative to the root with a leading slash.
    if (c.expect.saved && !existed && !t.check.empty())
        namesBefore.insert(t.check.substr(s.root.size()));
    EXPECT_EQ(namesAfter, namesBefore);

    if (t.check.empty())
        return;
    struct stat after {};
    bool exists = stat(t.check.c_str(), &after) == 0;
    if (!c.expect.saved) {
        ASSERT_EQ(exists, existed);
        if (!existed)
            return;
        EXPECT_EQ(slurp(t.check), bytesBefore);
        // The same inode shows that the old file was really kept or restored, and not swapped for
        // a copy with equal bytes.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        return;
    }
    ASSERT_TRUE(exists);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two texts of 40000
    // bytes.
    EXPECT_TRUE(slurp(t.check) == newBytes()) << "saved bytes differ, size " << after.st_size;
    // New files take the effective ids of the process, so these stand in for the caller
    // placeholder.
    EXPECT_EQ(after.st_uid, c.expect.after.uid == caller ? geteuid() : c.expect.after.uid);
    EXPECT_EQ(after.st_gid, c.expect.after.gid == caller ? getegid() : c.expect.after.gid);
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, c.expect.after.mode) << std::oct << after.st_mode;
    EXPECT_EQ(after.st_nlink, c.expect.after.links);
    if (existed) {  // in place keeps the inode; a replacement is a new one
        EXPECT_EQ(after.st_ino == before.st_ino, c.expect.inPlace);
    }
    if (c.also)
        c.also(t.check);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Saves, SaveCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A ray tracer reading the scene from a pipe gets all of it, however slowly it reads.
TEST(SaveToFifo, SlowReaderReceivesEveryByte)
{
    Scratch s;
    std::string fifo = s.at("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Far more than a pipe holds by default on Linux (64 KiB), so the writer meets a full pipe
    // again and again.
    std::string sent(2 * 1024 * 1024, '\0');
    // A period of 26 does not divide the usual block sizes, so a lost block shifts the letters
    // after it: 4096 bytes would shift them by 14.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::atomic<bool> opened{false};
    std::thread reader([&] {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        opened = true;
        char buf[65536];
        ssize_t n;
        int reads = 0;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            // Only the reader thread touches this string until the join; the test reads it after
            // that, so no lock is needed.
            received.append(buf, static_cast<std::size_t>(n));
            // A pause after every fourth read lets the pipe fill up in between.
            if (++reads % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
    // The reader's open waits for a writer; the save's open must find the reader.
    OutputFile out;
    bool ok = false;
    // Until the thread has reached its open, the save finds no reader and fails, so the same
    // object tries again, up to 500 times with 2 ms between, about a second in all.
    for (int i = 0; i < 500 && !ok; ++i) {
        ok = out.open(fifo.c_str());
        if (!ok)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ok) << out.errorText();
    EXPECT_EQ(std::fwrite(sent.data(), 1, sent.size(), out.stream()), sent.size());
    // The commit must also close the write end: the reader's loop ends only at end of file, so the
    // join below would otherwise never return.
    EXPECT_TRUE(out.commit()) << out.errorText();
    reader.join();
    EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << sent.size() << " bytes";
}

// A reader that leaves early fails the save with its cause; the program lives on.
TEST(SaveToFifo, ReaderLeavingEarlyFailsTheSave)
{
    Scratch s;
    std::string fifo = s.at("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With O_NONBLOCK a read end opens without waiting for a writer, so one thread can hold both
    // ends. It must stay open until the save has opened the pipe, and is closed only then.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    OutputFile out;
    ASSERT_TRUE(out.open(fifo.c_str())) << out.errorText();
    ::close(reader);
    // More than the pipe's default capacity. The result of fwrite is ignored on purpose, as the
    // commit has to report an error from an earlier write as well.
    std::string bytes(200000, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
    EXPECT_FALSE(out.commit());
    EXPECT_NE(out.errorText().find("Broken pipe"), std::string::npos) << out.errorText();
    // std::signal returns the previous handling, so this reads it while setting the default. The
    // save ran in this very process, and the default action on a broken pipe would have ended the
    // test program.
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);  // the program's handling is back
}

}  // namespace
