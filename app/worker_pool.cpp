#include "app/worker_pool.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "draw/output_file.h"

namespace {

bool readFull(int fd, void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFull(int fd, const void* from, std::size_t size)
{
    auto* at = static_cast<const char*>(from);
    while (size > 0) {
        ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A result on the pipe: this header, then the printed text, the failure
// line and the data.
struct Header {
    std::int32_t job;
    std::int32_t ok;
    std::uint64_t printed, failure, data;
};

// What the worker printed since the last call, its capture emptied.
std::string takePrinted(int capture)
{
    std::fflush(stderr);
    off_t size = lseek(STDERR_FILENO, 0, SEEK_CUR);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (!text.empty() && pread(capture, &text[0], text.size(), 0) != static_cast<ssize_t>(text.size()))
        text.clear();
    if (ftruncate(capture, 0) != 0 || lseek(STDERR_FILENO, 0, SEEK_SET) != 0)
        text += "talven-modeler: a drawing process cannot keep its messages\n";
    return text;
}

// The pool whose workers a signal's end waits for: one runs at a time.
WorkerPool* running = nullptr;

// On the signal's thread: every worker's pipes become /dev/null in place (no
// descriptor number is freed for another file meanwhile), so each ends after
// the frame it draws, whole; then they are waited for.
void endWorkersForSignal()
{
    if (running)
        running->endForSignal();
}

[[noreturn]] void runWorker(int jobs, int results, const WorkerPool::Work& work)
{
    // The caller decides when an interrupted run ends; this worker ends
    // between jobs, when its job pipe closes.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    // Standard error goes to a file in memory, read back after each job.
    int capture = memfd_create("talven-worker-messages", MFD_CLOEXEC);
    if (capture < 0 || dup2(capture, STDERR_FILENO) < 0)
        _exit(3);
    for (;;) {
        std::int32_t job = 0;
        if (!readFull(jobs, &job, sizeof job))
            _exit(0);  // no more jobs
        std::vector<unsigned char> data;
        std::string failure;
        bool ok = work(job, data, failure);
        std::string printed = takePrinted(capture);
        Header h{job, ok ? 1 : 0, printed.size(), failure.size(), data.size()};
        if (!writeFull(results, &h, sizeof h) || !writeFull(results, printed.data(), printed.size()) ||
            !writeFull(results, failure.data(), failure.size()) || !writeFull(results, data.data(), data.size()))
            _exit(1);
        if (!ok)
            _exit(0);
    }
}

}  // namespace

bool WorkerPool::start(int count, int jobs, int waitingMost, const Work& work, std::string* error)
{
    stop();
    total = jobs;
    handed = taken = 0;
    ahead = waitingMost < count ? count : waitingMost;
    // A worker that ended must fail a write to its pipe, not end the run.
    previousSigpipe = std::signal(SIGPIPE, SIG_IGN);
    sigpipeSet = true;
    // What is buffered now must not be written again by each worker.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < count; ++i) {
        int toWorker[2], fromWorker[2];
        if (pipe2(toWorker, O_CLOEXEC) != 0) {
            if (error)
                *error = std::string("cannot start a drawing process: ") + std::strerror(errno);
            stop();
            return false;
        }
        if (pipe2(fromWorker, O_CLOEXEC) != 0) {
            int err = errno;
            close(toWorker[0]);
            close(toWorker[1]);
            if (error)
                *error = std::string("cannot start a drawing process: ") + std::strerror(err);
            stop();
            return false;
        }
        pid_t pid = fork();
        if (pid == 0) {
            for (Worker& earlier : workers) {
                close(earlier.jobs);
                close(earlier.results);
            }
            close(toWorker[1]);
            close(fromWorker[0]);
            runWorker(toWorker[0], fromWorker[1], work);
        }
        int err = errno;
        close(toWorker[0]);
        close(fromWorker[1]);
        if (pid < 0) {
            close(toWorker[1]);
            close(fromWorker[0]);
            if (error)
                *error = std::string("cannot start a drawing process: ") + std::strerror(err);
            stop();
            return false;
        }
        Worker w;
        w.pid = pid;
        w.jobs = toWorker[1];
        w.results = fromWorker[0];
        workers.push_back(w);
    }
    running = this;
    setSignalEndHook(endWorkersForSignal);
    return true;  // the first next() hands out the first jobs
}

void WorkerPool::endForSignal()
{
    // The results' ends too: this process may take no more of them (its
    // thread may wait for the save lock), and a worker whose result cannot
    // be written ends, its frame's files whole already.
    int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (Worker& w : workers) {
        if (nothing >= 0) {
            dup2(nothing, w.jobs);
            dup2(nothing, w.results);
        }
    }
    for (Worker& w : workers)
        if (w.pid > 0)
            waitpid(w.pid, nullptr, 0);
    if (nothing >= 0)
        ::close(nothing);
}

void WorkerPool::hand()
{
    for (Worker& w : workers) {
        if (w.pid < 0 || w.ended || w.running >= 0 || handed >= total || handed >= taken + ahead)
            continue;
        std::int32_t job = handed;
        if (!writeFull(w.jobs, &job, sizeof job))
            continue;  // it ended: receive() tells
        w.running = handed++;
    }
}

std::string WorkerPool::endedLine(Worker& w)
{
    int status = 0;
    std::string how = "for no known reason";
    if (w.pid > 0 && waitpid(w.pid, &status, 0) == w.pid) {
        if (WIFSIGNALED(status))
            how = std::string("by signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        else if (WIFEXITED(status))
            how = "with exit status " + std::to_string(WEXITSTATUS(status));
    }
    w.pid = -1;
    return "talven-modeler: a drawing process ended " + how + " before its frame was done";
}

bool WorkerPool::receive(Worker& w, JobResult& result)
{
    Header h{};
    result = JobResult();
    result.job = w.running;
    w.running = -1;
    bool whole = readFull(w.results, &h, sizeof h);
    if (whole) {
        result.printed.resize(h.printed);
        result.failure.resize(h.failure);
        result.data.resize(h.data);
        whole = readFull(w.results, &result.printed[0], h.printed) &&
                readFull(w.results, &result.failure[0], h.failure) && readFull(w.results, result.data.data(), h.data);
    }
    if (!whole) {
        // A worker ended by a signal's end: the program ends by that signal
        // in a moment, not with a failure of its own.
        while (endingBySignal())
            pause();
        result.ok = false;
        result.failure = endedLine(w);
        return false;
    }
    result.job = h.job;
    result.ok = h.ok != 0;
    w.ended = !result.ok;  // a worker ends after its failed job
    return true;
}

bool WorkerPool::next(JobResult& result)
{
    if (taken >= total)
        return false;
    for (;;) {
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].job != taken)
                continue;
            result = std::move(waiting[i]);
            waiting.erase(waiting.begin() + static_cast<long>(i));
            ++taken;
            hand();
            return true;
        }
        hand();
        std::vector<pollfd> fds;
        std::vector<Worker*> of;
        for (Worker& w : workers)
            if (w.running >= 0) {
                fds.push_back(pollfd{w.results, POLLIN, 0});
                of.push_back(&w);
            }
        if (fds.empty()) {
            result = JobResult();
            result.job = taken;
            result.failure = "talven-modeler: no drawing process is left to draw frame " + std::to_string(taken + 1);
            return true;
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            result = JobResult();
            result.job = taken;
            result.failure = std::string("talven-modeler: cannot wait for the drawing processes: ") + std::strerror(errno);
            return true;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            JobResult r;
            if (!receive(*of[i], r)) {
                result = std::move(r);  // a worker gone stops the run at once
                return true;
            }
            // A failed job waits its turn too: the jobs before it were handed
            // out already and end, so the failure reported is the first one.
            waiting.push_back(std::move(r));
        }
    }
}

void WorkerPool::stop()
{
    if (running == this) {
        setSignalEndHook(nullptr);
        running = nullptr;
    }
    // A worker ends after its current job once its job pipe closes; one that
    // is writing a result no one reads ends on the closed result pipe. No
    // worker is killed: each job's files are whole or not begun.
    for (Worker& w : workers) {
        close(w.jobs);
        close(w.results);
    }
    for (Worker& w : workers)
        if (w.pid > 0)
            waitpid(w.pid, nullptr, 0);
    workers.clear();
    waiting.clear();
    if (sigpipeSet)
        std::signal(SIGPIPE, previousSigpipe);
    sigpipeSet = false;
}
