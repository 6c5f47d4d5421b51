// A file written so that a failed save never destroys what was there, and a
// save never does what a plain write by the same user could not.
//
//   open(path)  opens an existing target as a plain write would (permissions
//               and the kernel's link rules apply; nothing is truncated), then
//               picks how to write it:
//                 replace   a temporary ".talven-save-XXXXXX" (mode 0600) beside
//                           the file actually opened, renamed over it at commit;
//                           a new name gets its temporary in the named directory
//                 in place  when the replacement would lose links, owner, group
//                           or attributes that cannot be restored, or the
//                           directory admits no new file: the bytes are
//                           collected and written over the target at commit
//                 direct    a FIFO or device: written as it is, blocking (a FIFO
//                           with no reader fails at once)
//   stream()    the stdio stream to write to; write() writes to it and keeps
//               the cause of a failure for the commit to report
//   commit()    flush and sync; replace: keep mode, group and attributes (a new
//               file gets the access list and mode a plain create would give
//               it), rename (a target that cannot be replaced, such as a
//               bind-mounted file, is then written in place) and sync the
//               directory; in place: old content kept aside (written without a
//               copy, and said so, when it cannot be read), new bytes written
//               over it, truncated after, put back on any failure, and a
//               warning line on standard error that the save was not atomic.
//               False on any failure; the previous file is left as it was and
//               no temporary remains
//   commitBoth(a, b)  two files that belong together: both or neither
//   abandon()   drop the save; the destructor does it too
//
// errorText() names the first failure for a diagnostic line; takeWarnings()
// hands over the warning lines of the saves since the last call, for a
// window to show.
//
// handleSaveSignals(notifyFd), first in main before any thread starts: a write
// past the file-size limit fails with EFBIG instead of ending the program, and
// SIGINT, SIGTERM and SIGHUP go to a thread of their own. With notifyFd < 0
// such a signal removes the temporaries of the saves under way (a commit under
// way ends first, so nothing is left half-written) and ends the program by the
// same signal; else it writes the signal's number to notifyFd as one byte.
// setSignalEndHook(hook): what a run finishes before such a signal ends it
// (its drawing processes, say); called on the signal's thread, under the
// save lock, before the temporaries go. endingBySignal(): true from then on,
// so that work which would report a failure of its own waits for the end.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

void handleSaveSignals(int notifyFd);
void setSignalEndHook(void (*hook)());
bool endingBySignal();

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const char* path);
    std::FILE* stream() const { return file; }
    bool isOpen() const { return file != nullptr; }
    bool write(const void* bytes, std::size_t size);
    bool commit();
    static bool commitBoth(OutputFile& first, OutputFile& second);
    void abandon();
    const std::string& errorText() const { return error; }
    static std::string takeWarnings();

private:
    enum class Way { Replace, InPlace, Direct };

    void fail(const char* what, int err);
    bool openExisting(const char* path, bool dangling);
    bool startReplacement(mode_t finalMode);
    bool prepareReplacement(int tmp);
    bool flushAll();
    bool install();
    bool undoInstall();
    void settle();
    bool commitReplacement();
    bool writeInPlace(const char* bytes, std::size_t size);
    void removeCreatedTarget();
    void removeLeftovers();
    void restoreSigpipe();
    friend void endBySignal(int signal);

    std::FILE* file = nullptr;
    Way way = Way::Replace;
    std::string target;        // the name as given, for messages
    std::string replaced;      // where the replacement is renamed to
    std::string temporary;     // the replacement while it is written
    std::string reason;        // why the target is written in place
    std::string keptAcl;       // the target's access ACL, set at commit
    bool fresh = false;        // no file had the name: the rename must not replace one
    bool created = false;      // open created the target through a dangling link
    int targetFd = -1;         // the existing file actually opened
    dev_t targetDev = 0;
    ino_t targetIno = 0;
    mode_t finalMode = 0;
    char* collected = nullptr;  // in place: the new bytes until commit
    std::size_t collectedSize = 0;
    int writeErrno = 0;         // why write() failed
    bool undoable = false;      // install keeps what it needs to undo itself
    std::string aside;          // replace: the previous file, renamed away by the exchange
    std::string previous;       // in place: the previous content, for an undo
    bool previousKept = false;
    std::string warning;        // printed once the save is final
    bool sigpipeSaved = false;
    void (*savedSigpipe)(int) = nullptr;
    std::string error;
};
