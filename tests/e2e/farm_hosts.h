// A render farm on this one machine, for the tests of README's many-machine
// recipes: every daemon is the test's own, with its own key, ports and files
// under the test's folder, and ends by its pid when the test ends.
//
//   farmSkipReason  why this machine cannot start the daemons ("" if it can)
//   ShellRun        a shell command's exit code and merged output, in a
//                   folder, with a few environment variables, in a time limit
//   Daemon          a daemon started in the foreground; SIGTERM then SIGKILL
//                   when it goes out of scope, and it dies with the test
//   SlurmCluster    munged, slurmctld and slurmd as a one-node cluster;
//                   submits with README's sbatch line, waits with squeue
//   SshServer       an sshd on 127.0.0.1 and the client configuration that
//                   names it host1, host2 and host3, or refuses one of them
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// One line for GTEST_SKIP: not root, or one of the programs is missing.
std::string farmSkipReason(const std::vector<std::string>& programs);

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ShellRun {
    int code = -1;  // -1: killed at the time limit
    std::string output;
};
// /bin/sh -c command in dir, DISPLAY unset and the environment set.
ShellRun runShell(const std::string& command, const std::string& dir, const Environment& environment,
                  double seconds);

class Daemon {
public:
    Daemon() = default;
    ~Daemon() { stop(); }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    // argv[0] is a path; standard output and error go to log.
    bool start(const std::vector<std::string>& argv, const std::string& log);
    bool running();
    void stop();

private:
    pid_t pid = -1;
};

class SlurmCluster {
public:
    // Its configuration, key, state, spool, logs and pid files under dir,
    // which with every folder above it must be open to all users (munged
    // checks its socket's path).
    explicit SlurmCluster(const std::string& dir);
    // Cancels its jobs still in the queue, then ends slurmd, slurmctld, munged;
    // a killed test has what is left killed by a process waiting for its end.
    ~SlurmCluster();
    // "" once the node is idle, or what went wrong with the daemons' logs.
    std::string start();
    // What a client of this cluster needs in its environment.
    Environment client() const;
    // Runs the sbatch line in dir; the job's id, or -1 with sbatch's words in said.
    int submit(const std::string& sbatchLine, const std::string& dir, const Environment& environment,
               std::string* said);
    // Until squeue lists none of the cluster's jobs; false at the time limit.
    bool waitIdle(double seconds);
    // Each task of an array by its index: "COMPLETED 0:0", "FAILED 1:0".
    std::map<int, std::string> taskStates(int job);
    std::string logs() const;

private:
    std::string dir, conf;
    std::vector<int> jobs;
    int sweeperPipe = -1;  // its end closes when the test ends, however it ends
    Daemon munged, slurmctld, slurmd;
};

class SshServer {
public:
    explicit SshServer(const std::string& dir);
    // "" once it accepts connections, or what went wrong with its log.
    std::string start();
    // An ssh_config (for ssh -F) giving host1, host2 and host3 as this
    // server, with the key it lets in and its host key known; the refused
    // host, if any, goes to a port nobody listens on.
    std::string clientConfig(const std::string& refused = "");
    std::string log() const;
    int refusedPort() const { return closedPort; }

private:
    std::string dir;
    int port = 0, closedPort = 0;
    Daemon sshd;
};

}  // namespace e2e
