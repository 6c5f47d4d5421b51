/*
 * Turns a session into a line-based text and back, keeps it in a per-run file in the state
 * directory, and finds the newest session a finished run left behind. Each run holds a flock on
 * its own lock file, and both pruning and recovery test that lock to tell a finished run from a
 * live one. The store's constructor takes the lock before it prunes, and saving works only once
 * the lock is held. The writer thread passes the latest submitted snapshot to the store, sharing
 * one pending slot with its callers under a mutex.
 */
#include "app/session_store.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/state_files.h"
#include "commands/model_files.h"
#include "model/control_table.h"
#include "view/orbit_camera.h"

namespace {

// Compared as a whole line when reading, so a file with any other first line is rejected.
const char* kHeader = "talven-modeler session 1";
const std::string kSessionEnd = ".session";
// The animation's keys are the only part that grows; a session past this is not one.
constexpr std::size_t kSessionFileLimit = 64 * 1024 * 1024;

// Ties a word in the session file to an enum value. The words are part of the file format: with
// one renamed, sessions already written with the old word no longer parse.
struct Named {
    const char* name;
    int value;
};
const Named styles[] = {{"normal", static_cast<int>(DrawMode::Normal)},
                        {"flat", static_cast<int>(DrawMode::FlatShaded)},
                        {"wireframe", static_cast<int>(DrawMode::Wireframe)}};
const Named qualities[] = {{"high", static_cast<int>(Quality::High)},
                           {"medium", static_cast<int>(Quality::Medium)},
                           {"low", static_cast<int>(Quality::Low)},
                           {"poor", static_cast<int>(Quality::Poor)}};

// A value that is not in the table gets the first entry's name, so the text written always holds a
// word that valueOf accepts.
template <std::size_t N>
const char* nameOf(const Named (&table)[N], int value)
{
    for (const Named& n : table)
        if (n.value == value)
            return n.name;
    return table[0].name;
}

// Matches the whole word exactly; *value is left as it was when nothing matches.
template <std::size_t N>
bool valueOf(const Named (&table)[N], const std::string& name, int* value)
{
    for (const Named& n : table)
        if (name == n.name) {
            *value = n.value;
            return true;
        }
    return false;
}

// Whether the run that owns a lock file is gone: the lock is free (or the
// file is gone). The lock is taken only for the test.
bool runFinished(const std::string& lockPath)
{
    // The test must open the file anew, as a flock belongs to the open file description. Any
    // failure other than a missing file counts as still running, so the run's files are left
    // alone.
    int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

}  // namespace

// Wall-clock time, since the values are compared between runs and a steady clock need not share
// its origin across a reboot. For example, 2 s and 5 ns give 2000000005.
std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

SessionState SessionState::of(const OrbitCamera& camera, const std::vector<double>& controls, DrawMode style,
                              Quality quality)
{
    SessionState s;
    s.pose = Pose::of(camera, controls);
    s.style = style;
    s.quality = quality;
    s.changedNs = nowNs();
    return s;
}

void SessionState::restoreCamera(OrbitCamera& camera) const
{
    // Four separate numbers, then three as one vector. The session file holds them in this same
    // array order.
    const float* c = pose.camera;
    camera.restoreParameters(c[0], c[1], c[2], c[3], Vector3(c[4], c[5], c[6]));
}

// Writes the lines in the fixed order that parseSessionText reads them. The model line appears
// only for a loaded model, and its presence decides whether controls are written by name or by
// index.
std::string sessionText(const SessionState& s)
{
    std::string text = std::string(kHeader) + "\n";
    text += "changed " + std::to_string(s.changedNs) + "\n";
    text += std::string("style ") + nameOf(styles, static_cast<int>(s.style)) + "\n";
    text += std::string("quality ") + nameOf(qualities, static_cast<int>(s.quality)) + "\n";
    if (!s.model.empty())
        text += "model " + quotedName(s.model) + "\n";
    text += "camera";
    for (float c : s.pose.camera)
        text += " " + formatNumber(c);  // a float's every bit survives %.17g
    text += "\n";
    // With a model, names must be at least as long as the controls, as both are indexed together.
    // Without one, the third control is written as "control 2 VALUE".
    for (std::size_t i = 0; i < s.pose.controls.size(); ++i)
        text += "control " + (s.model.empty() ? std::to_string(i) : quotedName(s.names[i])) + " " +
                formatNumber(s.pose.controls[i]) + "\n";
    text += "time " + formatNumber(s.time) + "\n";
    // The keys' bytes as they are, after their length: no escaping to undo.
    text += "animation " + std::to_string(s.animation.size()) + "\n" + s.animation;
    // Closes the file so that the reader can tell a complete one from one cut short.
    text += "end\n";
    return text;
}

// Reads in one pass, with no line skipped or reordered. Everything goes into a local state, so on
// failure *out is unchanged and *why says what was wrong.
bool parseSessionText(const std::string& text, SessionState* out, std::string* why)
{
    std::size_t at = 0;
    // Takes the next line and moves past its newline. A last line without a newline counts as no
    // line, and the position then stays put.
    auto line = [&](std::string* l) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        *l = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };
    SessionState s;
    std::string l, word, extra;
    if (!line(&l) || l != kHeader)
        return fail(std::string("it does not start with \"") + kHeader + "\"");

    if (!line(&l) || l.compare(0, 8, "changed ") != 0)
        return fail("no \"changed\" line");
    {
        std::string n = l.substr(8);
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        long long v = std::strtoll(n.c_str(), &end, 10);
        // The empty case needs its own test: with no digits, end points at the terminator and
        // looks like a full parse.
        if (n.empty() || *end != '\0' || errno == ERANGE || v < 0)
            return fail("its \"changed\" line is not a time");
        s.changedNs = v;
    }
    int value = 0;
    if (!line(&l) || l.compare(0, 6, "style ") != 0 || !valueOf(styles, l.substr(6), &value))
        return fail("no \"style\" line naming normal, flat or wireframe");
    s.style = static_cast<DrawMode>(value);
    if (!line(&l) || l.compare(0, 8, "quality ") != 0 || !valueOf(qualities, l.substr(8), &value))
        return fail("no \"quality\" line naming high, medium, low or poor");
    s.quality = static_cast<Quality>(value);

    if (!line(&l))
        return fail("no camera line");
    if (l.compare(0, 6, "model ") == 0) {
        std::size_t q = 6;
        // The position must reach the end of the line, so text after the closing quote is refused.
        // An empty or relative path is refused as well.
        if (!readQuotedName(l, q, &s.model) || q != l.size() || s.model.empty() || s.model[0] != '/')
            return fail("its \"model\" line is not one absolute path in quotes");
        if (!line(&l))
            return fail("no camera line");
    }
    {
        std::istringstream in(l);
        in >> word;
        for (float& c : s.pose.camera) {
            std::string token;
            double v = 0;
            // The range test comes before the cast, because converting a double outside float's
            // range is undefined. 1e39 is refused here, as FLT_MAX is about 3.4e38.
            if (!(in >> token) || !parseNumber(token, &v) || std::fabs(v) > FLT_MAX)
                return fail("its camera line is not seven numbers");
            c = static_cast<float>(v);  // finite: in float's range
        }
        // Reading one more word must fail, which catches an eighth number.
        if (word != "camera" || (in >> extra))
            return fail("its camera line is not seven numbers");
    }
    // A loaded model's controls, by name, up to the time or animation line.
    while (!s.model.empty()) {
        std::size_t lineStart = at;
        if (!line(&l))
            return fail("it ends before its \"animation\" line");
        if (l.compare(0, 5, "time ") == 0 || l.compare(0, 10, "animation ") == 0) {
            // Step back so that the code after the loops reads this line again. The file gives no
            // count of controls, so the first time or animation line is what ends them.
            at = lineStart;
            break;
        }
        std::string name, number;
        std::size_t q = 8;
        double v = 0;
        if (l.compare(0, 8, "control ") != 0 || !readQuotedName(l, q, &name) || q >= l.size() || l[q] != ' ' ||
            !parseNumber(l.substr(q + 1), &v))
            return fail("line \"" + l.substr(0, 40) + "\" is not a control \"NAME\" VALUE");
        s.names.push_back(name);
        s.pose.controls.push_back(v);
    }
    // The built-in model has a fixed number of controls, so each index must appear once and in
    // order. The index is compared as text: "02" does not pass for 2. The loop does not run at all
    // for a loaded model.
    for (int i = 0; s.model.empty() && i < BoxModelControl::NumControls; ++i) {
        std::string index, number;
        double v = 0;
        if (!line(&l))
            return fail("it ends before control " + std::to_string(i));
        std::istringstream in(l);
        if (!(in >> word >> index >> number) || word != "control" || index != std::to_string(i) ||
            !parseNumber(number, &v) || (in >> extra))
            return fail("line \"" + l.substr(0, 40) + "\" is not control " + std::to_string(i));
        s.pose.controls.push_back(v);
    }
    if (!line(&l))
        return fail("no \"animation\" line");
    // The time on the timeline; a session written before it was kept has none.
    if (l.compare(0, 5, "time ") == 0) {
        if (!parseNumber(l.substr(5), &s.time) || s.time < 0)
            return fail("its \"time\" line is not a time 0 or more");
        if (!line(&l))
            return fail("no \"animation\" line");
    }
    if (l.compare(0, 10, "animation ") != 0)
        return fail("no \"animation\" line");
    {
        std::string n = l.substr(10);
        char* end = nullptr;
        errno = 0;
        unsigned long long size = std::strtoull(n.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the value, hence the test for it. The position
        // is never past the end of the text, so the subtraction cannot wrap: with 100 bytes and
        // the position at 60, a length of up to 40 passes.
        if (n.empty() || n[0] == '-' || *end != '\0' || errno == ERANGE || size > text.size() - at)
            return fail("its \"animation\" line gives no length that fits the file");
        s.animation = text.substr(at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
    }
    // The rest must be exactly this, which also checks the animation's length: one byte too few
    // leaves a key's byte in front of "end".
    if (text.compare(at, std::string::npos, "end\n") != 0)
        return fail("it does not end with \"end\"");
    *out = std::move(s);
    return true;
}

SessionStore::SessionStore() : SessionStore(stateDirectory()) {}

SessionStore::SessionStore(std::string directory) : dir(std::move(directory))
{
    // Leaves lockFd at -1 and the paths empty, so usable() is false and save() refuses.
    if (!ensureDirectory(dir))
        return;
    // The pid tells live runs apart; the start time, a pid used again later.
    base = dir + "/run-" + std::to_string(getpid()) + "-" + std::to_string(nowNs());
    path = base + kSessionEnd;
    std::string lockPath = base + ".lock";
    // O_EXCL makes the file this run's own or fails. O_CLOEXEC keeps a started program from
    // inheriting the descriptor, which would hold the lock after this run ends. The kernel drops
    // the lock when the process dies, so a crashed run's session becomes recoverable.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        reportLine(lockPath + ": " + std::strerror(errno) + "; this session is not kept");
        if (fd >= 0)
            close(fd);
        return;
    }
    // Another run pruning between the open and the lock may have removed the
    // free lock file: then this lock would guard nothing.
    struct stat held, named;
    if (fstat(fd, &held) != 0 || stat(lockPath.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        reportLine(lockPath + ": removed as it was made; this session is not kept");
        close(fd);
        return;
    }
    // Set only once the lock is known to guard the named file, as usable() depends on it alone.
    lockFd = fd;
    prune();
}

// Gathers the runs from both kinds of file, drops the live ones, sorts the rest by last change and
// removes those past the limit. Nothing is reported if the directory cannot be opened.
void SessionStore::prune() const
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> runs;  // run-PID-START, of every session and lock file
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        for (const std::string& end : {kSessionEnd, std::string(".lock")})
            if (name.compare(0, 4, "run-") == 0 && name.size() > end.size() &&
                name.compare(name.size() - end.size(), end.size(), end) == 0)
                runs.push_back(name.substr(0, name.size() - end.size()));
    }
    closedir(d);
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());

    struct Finished {
        std::string run;
        std::int64_t changed;
    };
    std::vector<Finished> finished;
    for (const std::string& run : runs) {
        std::string file = dir + "/" + run;
        if (file == base || !runFinished(file + ".lock"))
            continue;
        // A run with a lock and no session (it changed nothing) goes first;
        // a damaged session is left to the finder, which says so and sets it aside.
        std::string text, cause;
        SessionState s;
        // Marks a run without a session. It cannot clash with a real time, as the parser refuses
        // negative ones, and it sorts last.
        std::int64_t changed = -1;
        SmallFileRead read = readSmallFile(file + kSessionEnd, kSessionFileLimit, &text, &cause);
        if (read == SmallFileRead::Read && parseSessionText(text, &s, &cause))
            changed = s.changedNs;
        else if (read != SmallFileRead::Missing)
            continue;
        finished.push_back(Finished{run, changed});
    }
    std::sort(finished.begin(), finished.end(),
              [](const Finished& a, const Finished& b) { return a.changed > b.changed; });
    for (std::size_t i = 0; i < finished.size(); ++i) {
        std::string file = dir + "/" + finished[i].run;
        // With seven sessions and one lone lock, places 0 to 4 stay, 5 and 6 go, and the lone lock
        // at 7 goes too. A lone lock goes even when its place is below the limit.
        if (i < kKeptSessions && finished[i].changed >= 0)
            continue;
        // Removed while its lock is held here, so no run can be taking it.
        int fd = open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // runFinished let its test lock go, so another process may hold the lock by now; the run
        // is then passed over.
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        ::unlink((file + kSessionEnd).c_str());
        ::unlink((file + ".lock").c_str());
        // Closed after both removals, so that the lock covers them.
        if (fd >= 0)
            close(fd);
    }
}

SessionStore::~SessionStore()
{
    if (lockFd >= 0)
        close(lockFd);  // the lock goes with it; the files stay for the next run
}

// Writes the whole session again each time. Every failure is returned with its cause, but only the
// first one can print a line, and a later success does not reset that.
bool SessionStore::save(const SessionState& state, std::string* cause)
{
    std::string why;
    if (!usable())
        why = "no session folder";
    else if (writeSmallFile(path, sessionText(state), &why))
        return true;
    if (!saveReported && usable())
        reportLine(path + ": " + why + "; the session is not kept");
    saveReported = true;
    if (cause)
        *cause = why;
    return false;
}

// Does not need a usable store, only a directory. Although const, it changes the disk by setting
// damaged files aside. *state is written only when a session is found.
bool SessionStore::findRecoverable(SessionState* state, std::string* foundPath) const
{
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (!d)
        return false;
    // Names are collected before any file is touched, so setting one aside cannot disturb the
    // directory walk.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, 4, "run-") == 0 && name.size() > kSessionEnd.size() &&
            name.compare(name.size() - kSessionEnd.size(), kSessionEnd.size(), kSessionEnd) == 0)
            names.push_back(name);
    }
    closedir(d);

    bool found = false;
    for (const std::string& name : names) {
        std::string file = dir + "/" + name;
        // The lock's name is the session's with the ending swapped: "run-12-5.session" is tested
        // through "run-12-5.lock".
        if (file == path || !runFinished(file.substr(0, file.size() - kSessionEnd.size()) + ".lock"))
            continue;
        std::string text, cause;
        SessionState s;
        // Here continue goes on to the next file, while break leaves only the switch and leads to
        // the parsing.
        switch (readSmallFile(file, kSessionFileLimit, &text, &cause)) {
        case SmallFileRead::Missing: continue;  // another run recovered and cleared it meanwhile
        case SmallFileRead::Failed: setAside(file, "cannot be read as a session (" + cause + ")"); continue;
        case SmallFileRead::Read: break;
        }
        if (!parseSessionText(text, &s, &cause)) {
            setAside(file, "not a session (" + cause + ")");
            continue;
        }
        // The caller's old changedNs is not looked at until a first session has been stored there.
        // On equal times the one read first stays.
        if (!found || s.changedNs > state->changedNs) {
            *state = std::move(s);
            if (foundPath)
                *foundPath = file;
            found = true;
        }
    }
    return found;
}

// The thread starts at once and uses the mutex, conditions and flags, so it must stay the last
// member declared in the class. The store is held by reference and must outlive the writer.
SessionWriter::SessionWriter(SessionStore& s) : store(s), thread([this] { run(); }) {}

SessionWriter::~SessionWriter()
{
    {
        std::lock_guard<std::mutex> lock(guard);
        // Set under the mutex so that the thread cannot miss it between testing its condition and
        // going to sleep.
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

// There is a single slot, so a snapshot not yet taken is replaced together with its finish
// function, which then never runs.
void SessionWriter::submit(SessionState snapshot, std::function<void(SessionState&)> finish)
{
    {
        std::lock_guard<std::mutex> lock(guard);
        pending = std::move(snapshot);
        pendingFinish = std::move(finish);
        hasPending = true;
    }
    wake.notify_one();
}

void SessionWriter::flush()
{
    std::unique_lock<std::mutex> lock(guard);
    // Both flags matter: the slot is emptied before the save begins, and writing covers the time
    // until it ends. A snapshot submitted during the wait is waited for as well, and a failed save
    // ends the wait like a good one.
    done.wait(lock, [this] { return !hasPending && !writing; });
}

unsigned long long SessionWriter::written() const
{
    std::lock_guard<std::mutex> lock(guard);
    return count;
}

// Holds the mutex except while completing and saving a snapshot. Pending work is tested before
// stopping, so the last snapshot is still written when the writer is destroyed.
void SessionWriter::run()
{
    std::unique_lock<std::mutex> lock(guard);
    for (;;) {
        wake.wait(lock, [this] { return hasPending || stopping; });
        if (!hasPending)
            break;  // stopping with nothing left to write
        SessionState state = std::move(pending);
        std::function<void(SessionState&)> finish = std::move(pendingFinish);
        // A moved-from std::function has an unspecified value, so it is cleared explicitly.
        pendingFinish = nullptr;
        hasPending = false;
        // Set before the mutex is released; otherwise flush() could see an empty slot and return
        // before the save.
        writing = true;
        // Released for the slow part, so that submit() does not wait for the disk.
        lock.unlock();
        if (finish)
            finish(state);
        store.save(state);
        lock.lock();
        writing = false;
        ++count;
        done.notify_all();
    }
    done.notify_all();
}
