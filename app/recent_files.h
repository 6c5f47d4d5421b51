// File > Open Recent: the last position and animation files opened or
// saved, and the models opened, newest first, kept in $XDG_CONFIG_HOME/talven-modeler/recent-files.
//
//   RecentFiles(directory)  the list, read from its file (a damaged file is
//                      reported, set aside and the list starts empty)
//   add(kind, path)    to the front as an absolute path; an entry of the same
//                      file moves there; at most kMaxRecentFiles; saved
//   remove(path)       drops one (a file that is gone, once reported); saved
//   dropMissing()      drops and returns every entry whose file is gone
//   clear()            Clear Recent; saved
//   recentLabel(entry) "NAME  (FOLDER)", the home folder as "~"
//
// Each change reads the list again under a lock (recent-files.lock beside
// it), so that programs running at once merge their changes rather than
// write over each other's. A save that fails is said once on standard
// error; the list in memory stays right for the rest of the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr std::size_t kMaxRecentFiles = 10;

enum class RecentKind { Position, Animation, Model };

struct RecentFile {
    RecentKind kind;
    std::string path;  // absolute

    bool operator==(const RecentFile& o) const { return kind == o.kind && path == o.path; }
};

class RecentFiles {
public:
    // The default directory is configDirectory().
    RecentFiles();
    explicit RecentFiles(std::string directory);

    const std::vector<RecentFile>& entries() const { return list; }
    std::string filePath() const { return dir + "/recent-files"; }

    void add(RecentKind kind, const std::string& path);
    void remove(const std::string& path);
    std::vector<RecentFile> dropMissing();
    void clear();

private:
    void load();
    void save();
    // The list on disk read again under the lock, changed, cut to
    // kMaxRecentFiles and saved.
    void update(const std::function<void(std::vector<RecentFile>&)>& change);

    std::string dir;
    std::vector<RecentFile> list;
    bool saveFailed = false;
};

std::string recentLabel(const RecentFile& entry);
// The absolute form of a path as the list keeps it: resolved when it exists,
// else made absolute against the working directory. "" for a name holding a
// line break, which the list's file cannot hold.
std::string recentPath(const std::string& path);
