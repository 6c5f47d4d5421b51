// Jobs run in several processes at once, their results taken in job order.
//
//   WorkerPool::start(workers, jobs, ahead, work)   forks the workers; each
//                       runs work(job) for the jobs it is handed, one at a time
//   next(result)        the next job's result, in order 0, 1, 2, ...
//   stop()              no more jobs: each worker ends after its current one
//
// Workers are processes, not threads: what a job touches (the model, the
// draw state, a GL context made in the worker) is process-wide. Fork them
// before the process makes any GL or EGL call. Workers take no interrupt,
// hang-up or terminate signal: the caller stops them (a signal that ends the
// caller waits for them, see draw/output_file.h), and a worker ends only
// between jobs. What a worker prints on
// standard error while running a job comes back with that job's result
// instead of reaching the terminal, so that the caller prints it in order.
// At most `ahead` jobs past the one next() waits for are handed out: results
// waiting to be taken stay few.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct JobResult {
    int job = -1;
    bool ok = false;
    std::string printed;  // what the job wrote on standard error
    std::string failure;  // the line saying why, when !ok
    std::vector<unsigned char> data;
};

class WorkerPool {
public:
    // Runs in the worker: false, with the failure line, stops the run.
    typedef std::function<bool(int job, std::vector<unsigned char>& data, std::string& failure)> Work;

    WorkerPool() = default;
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool start(int workers, int jobs, int ahead, const Work& work, std::string* error);
    // False when no job is left or a worker ended without a result (the
    // result's failure then says so).
    bool next(JobResult& result);
    void stop();
    // A signal ends the program: each worker finishes its job and ends, and
    // is waited for (called on the signal's thread, while next() may wait).
    void endForSignal();

private:
    struct Worker {
        pid_t pid = -1;
        int jobs = -1, results = -1;  // the parent's ends of its two pipes
        int running = -1;             // the job it runs, or -1
        bool ended = false;           // it failed a job and takes no more
    };

    void hand();
    bool receive(Worker& w, JobResult& result);
    std::string endedLine(Worker& w);

    std::vector<Worker> workers;
    std::vector<JobResult> waiting;  // results that came before their turn
    int total = 0, handed = 0, taken = 0, ahead = 1;
    void (*previousSigpipe)(int) = nullptr;
    bool sigpipeSet = false;
};
