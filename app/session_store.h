// The session kept on disk as the user works, for File > Recover Last Session.
//
//   SessionState         what a session holds: the position state (the
//                        camera's seven numbers and every control), the
//                        style and quality, the wall-clock time of its last
//                        change, the animation's keys as that file's text
//                        and the time
//   SessionStore(dir)    this run's own session "run-PID-START.session" in
//                        dir ($XDG_STATE_HOME/talven-modeler by default),
//                        with "run-PID-START.lock" held (flock) for the
//                        run's life, so that no other run takes it for a
//                        finished one or writes over it
//   save(state)          the whole file, through the safe save
//   findRecoverable()    of the runs no longer running (lock free), the
//                        session whose last change is the newest; damaged
//                        files are reported and set aside
//   SessionWriter        saves off the UI thread: submit() hands a snapshot
//                        (and what completes it) over and returns at once; a newer snapshot replaces
//                        one not yet written; flush() waits for the disk
//   pruning              a new store removes finished runs' sessions beyond
//                        the newest kKeptSessions, and their lock files
//
// A run that never changed anything submits nothing and so writes no file:
// the last session worth recovering stays the newest. Without a usable
// directory the store says so once and keeps nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/pose.h"
#include "draw/draw_state.h"

class OrbitCamera;

struct SessionState {
    Pose pose;  // the camera's seven numbers and every control, exactly
    DrawMode style = DrawMode::Normal;
    Quality quality = Quality::Medium;
    std::int64_t changedNs = 0;  // CLOCK_REALTIME of the last change, in nanoseconds
    // The animation's keys in the animation file's own format, every number
    // exact (KeyNumbers::Exact); empty when there are none. The store keeps
    // the bytes as they are.
    std::string animation;
    double time = 0;  // the timeline's time, seconds
    // A loaded model's session: its URDF's absolute path and each control's
    // name (the controls are kept by name); both empty for the built-in model.
    std::string model;
    std::vector<std::string> names;

    // The state now, changed now.
    static SessionState of(const OrbitCamera& camera, const std::vector<double>& controls, DrawMode style,
                           Quality quality);
    // The camera bit for bit (restoreParameters: the reader's setters would
    // fold a negative elevation once more).
    void restoreCamera(OrbitCamera& camera) const;
};

// The session file's text and its strict reader.
std::string sessionText(const SessionState& state);
bool parseSessionText(const std::string& text, SessionState* state, std::string* why);

std::int64_t nowNs();

// Finished runs' sessions a new store leaves in place, newest first.
constexpr std::size_t kKeptSessions = 5;

class SessionStore {
public:
    // The default directory is stateDirectory().
    SessionStore();
    explicit SessionStore(std::string directory);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // False when there is no usable directory or the lock could not be had.
    bool usable() const { return lockFd >= 0; }
    const std::string& sessionPath() const { return path; }

    // False with the cause; a failure is also said once on standard error.
    bool save(const SessionState& state, std::string* cause = nullptr);

    // False when no finished run left a readable session.
    bool findRecoverable(SessionState* state, std::string* foundPath = nullptr) const;

private:
    void prune() const;

    std::string dir, base, path;
    int lockFd = -1;
    bool saveReported = false;
};

class SessionWriter {
public:
    explicit SessionWriter(SessionStore& store);
    ~SessionWriter();  // writes what is pending, then ends the thread
    SessionWriter(const SessionWriter&) = delete;
    SessionWriter& operator=(const SessionWriter&) = delete;

    // finish, when given, completes the snapshot on the writer's thread
    // first (the keys' text, made from data that no longer changes).
    void submit(SessionState snapshot, std::function<void(SessionState&)> finish = nullptr);
    void flush();
    unsigned long long written() const;  // snapshots saved so far

private:
    void run();

    SessionStore& store;
    mutable std::mutex guard;
    std::condition_variable wake, done;
    SessionState pending;
    std::function<void(SessionState&)> pendingFinish;
    bool hasPending = false, writing = false, stopping = false;
    unsigned long long count = 0;
    std::thread thread;
};
