/*
 * Keeps a newest-first list of absolute paths in a small text file that several running programs
 * may share. Construction reads the file; each later change goes through update(), which takes a
 * lock, reads the file again, applies the change, trims the list and saves it. A file that cannot
 * be read or parsed is set aside and the list starts empty. After a failed save the list lives in
 * memory only, for the rest of the run.
 */
#include "app/recent_files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/state_files.h"

namespace {

// Compared whole with the first line, so changing it makes lists already on disk unreadable.
const char* kHeader = "talven-modeler recent files 1";
constexpr std::size_t kRecentFileLimit = 64 * 1024;

// parseRecent must accept each word given here, or a saved list would be refused when next read.
const char* kindWord(RecentKind kind)
{
    return kind == RecentKind::Position ? "position" : kind == RecentKind::Model ? "model" : "animation";
}

// The entries of a whole recent-files text, or false with the reason.
bool parseRecent(const std::string& text, std::vector<RecentFile>& out, std::string* why)
{
    std::size_t at = 0;
    bool header = true;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // An unended last line may be a path cut short, so the whole text is refused rather than a
        // wrong path kept.
        if (end == std::string::npos) {
            *why = "its last line is not ended";
            return false;
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (header) {
            if (line != kHeader) {
                *why = "it does not start with \"" + std::string(kHeader) + "\"";
                return false;
            }
            header = false;
            continue;
        }
        // Split at the first space only, so a path may hold spaces: "model /a b.urdf" gives
        // "model" and "/a b.urdf".
        std::size_t space = line.find(' ');
        std::string word = line.substr(0, space), path = space == std::string::npos ? "" : line.substr(space + 1);
        RecentFile entry{RecentKind::Position, path};
        if (word == "animation")
            entry.kind = RecentKind::Animation;
        else if (word == "model")
            entry.kind = RecentKind::Model;
        else if (word != "position")
            word.clear();
        if (word.empty() || path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
            *why = "a line is not \"position PATH\", \"animation PATH\" or \"model PATH\" with an absolute path";
            return false;
        }
        // A later bad line still returns false with these entries in out, which is why load()
        // parses into a vector of its own.
        out.push_back(entry);
    }
    if (header) {
        *why = "it is empty";
        return false;
    }
    if (out.size() > kMaxRecentFiles) {
        *why = "it names more than " + std::to_string(kMaxRecentFiles) + " files";
        return false;
    }
    return true;
}

}  // namespace

RecentFiles::RecentFiles() : RecentFiles(configDirectory()) {}

RecentFiles::RecentFiles(std::string directory) : dir(std::move(directory))
{
    load();
}

void RecentFiles::load()
{
    // Cleared first, so every early return below leaves an empty list.
    list.clear();
    if (dir.empty())
        return;
    std::string text, cause, path = filePath();
    switch (readSmallFile(path, kRecentFileLimit, &text, &cause)) {
    case SmallFileRead::Missing: return;
    case SmallFileRead::Failed: setAside(path, "cannot be read as the recent files (" + cause + ")"); return;
    case SmallFileRead::Read: break;
    }
    std::vector<RecentFile> read;
    if (!parseRecent(text, read, &cause)) {
        setAside(path, "not a recent-files list (" + cause + ")");
        return;
    }
    list = std::move(read);
}

void RecentFiles::save()
{
    // Once saveFailed is set, later calls stop here, so the message below is not repeated.
    if (saveFailed || !ensureDirectory(dir)) {
        saveFailed = true;
        return;
    }
    std::string text = std::string(kHeader) + "\n", cause;
    for (const RecentFile& e : list)
        text += std::string(kindWord(e.kind)) + " " + e.path + "\n";
    if (!writeSmallFile(filePath(), text, &cause)) {
        saveFailed = true;  // said once; the list in memory carries on
        reportLine(filePath() + ": " + cause + "; recent files are kept for this run only");
    }
}

void RecentFiles::update(const std::function<void(std::vector<RecentFile>&)>& change)
{
    // Another running program may have written the list since it was read:
    // under the lock, its list is read again, changed and written, so that
    // neither program's files are lost.
    int lock = -1;
    // After a failed save the file is behind the list in memory, and reading it again would drop
    // the entries held only here.
    if (!saveFailed && ensureDirectory(dir)) {
        // flock waits until the other program is done. Without the lock the change is still made,
        // to the list as it stands in memory.
        lock = open((dir + "/recent-files.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock >= 0 && flock(lock, LOCK_EX) != 0) {
            close(lock);
            lock = -1;
        }
        if (lock >= 0)
            load();
    }
    change(list);
    // New entries go in at the front, so this drops the oldest.
    if (list.size() > kMaxRecentFiles)
        list.resize(kMaxRecentFiles);
    // Saved before the lock is let go, or another program could read the list without this change.
    save();
    if (lock >= 0)
        close(lock);  // and the lock with it
}

void RecentFiles::add(RecentKind kind, const std::string& given)
{
    std::string path = recentPath(given);
    if (path.empty())
        return;
    update([&](std::vector<RecentFile>& l) {
        // The path alone decides, whatever the kind: adding c to a, b, c gives c, a, b.
        l.erase(std::remove_if(l.begin(), l.end(), [&](const RecentFile& e) { return e.path == path; }), l.end());
        l.insert(l.begin(), RecentFile{kind, path});
    });
}

void RecentFiles::remove(const std::string& path)
{
    update([&](std::vector<RecentFile>& l) {
        l.erase(std::remove_if(l.begin(), l.end(), [&](const RecentFile& e) { return e.path == path; }), l.end());
    });
}

std::vector<RecentFile> RecentFiles::dropMissing()
{
    std::vector<RecentFile> gone;
    auto missing = [](const RecentFile& e) {
        struct stat st;
        return stat(e.path.c_str(), &st) != 0;
    };
    // Spares the lock and the write when nothing is gone.
    if (std::none_of(list.begin(), list.end(), missing))
        return gone;
    update([&](std::vector<RecentFile>& l) {
        // Gathered from the list just read under the lock, and before remove_if, which overwrites
        // the entries it removes.
        for (const RecentFile& e : l)
            if (missing(e))
                gone.push_back(e);
        l.erase(std::remove_if(l.begin(), l.end(), missing), l.end());
    });
    return gone;
}

void RecentFiles::clear()
{
    update([](std::vector<RecentFile>& l) { l.clear(); });
}

std::string recentPath(const std::string& path)
{
    // A newline would split the entry in two in the file; add() ignores an empty result.
    if (path.empty() || path.find('\n') != std::string::npos)
        return "";
    char resolved[PATH_MAX];
    // Resolves links, so two names of one file share an entry. It fails for a file that does not
    // exist, and the path is then only made absolute: "x.pos" in /work gives "/work/x.pos".
    if (realpath(path.c_str(), resolved))
        return resolved;
    if (path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return "";
    return std::string(cwd) + "/" + path;
}

// With HOME at /home/u, "/home/u/poses/a.pos" becomes "a.pos  (~/poses)". The path must hold a
// slash, as every stored one does.
std::string recentLabel(const RecentFile& entry)
{
    std::size_t slash = entry.path.rfind('/');
    std::string name = entry.path.substr(slash + 1);
    std::string folder = slash == 0 ? "/" : entry.path.substr(0, slash);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        std::string h = home;
        while (h.size() > 1 && h.back() == '/')
            h.pop_back();
        // The slash in the prefix keeps /home/user2 from being taken for a folder within
        // /home/user.
        if (folder == h)
            folder = "~";
        else if (folder.compare(0, h.size() + 1, h + "/") == 0)
            folder = "~" + folder.substr(h.size());
    }
    return name + "  (" + folder + ")";
}
