#include "farm_hosts.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include "x_driver.h"

namespace e2e {
namespace {

// Daemons live in /usr/sbin, which a root shell's PATH may lack.
std::string programPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    std::istringstream in(dirs);
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return "";
}

// A port nobody listens on now, from the kernel's own choice.
int freePort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

bool accepts(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// The last lines of a daemon's log, for a failure message.
std::string tail(const std::string& path, std::size_t count = 15)
{
    std::vector<std::string> all;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string out = "--- " + path + "\n";
    for (std::size_t i = all.size() > count ? all.size() - count : 0; i < all.size(); ++i)
        out += all[i] + "\n";
    return out;
}

// Every process whose environment names this Slurm configuration: the
// cluster's daemons, the slurmstepd each task runs under (in a session of
// its own, out of reach of the test's process group) and the tasks.
void killEveryProcessOf(const std::string& conf)
{
    const std::string mark = "SLURM_CONF=" + conf + std::string(1, '\0');
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    while (dirent* e = readdir(proc)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid > 0 && pid != getpid() && readFile("/proc/" + std::string(e->d_name) + "/environ").find(mark) !=
                                              std::string::npos)
            kill(pid, SIGKILL);
    }
    closedir(proc);
}

// The daemons end with the test (see Daemon), but a task's slurmstepd would
// outlive them: a process of the test's own waits for the test to end,
// however it ends, and then kills what is left of the cluster. It is in a
// session of its own under init, so that neither a Ctrl+C nor ctest's
// killing of the test's process tree ends it first, and it holds none of the
// test's files, so that ctest does not wait for it. The pipe's end to close
// when the test is over, or -1.
int startSweeper(const std::string& conf)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        if (fork() != 0)
            _exit(0);
        setsid();
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        dup2(fds[0], 3);
        close_range(4, ~0U, 0);
        char byte;
        while (read(3, &byte, 1) < 0 && errno == EINTR) {
        }
        for (int sweep = 0; sweep < 2; ++sweep) {
            killEveryProcessOf(conf);
            usleep(300000);
        }
        _exit(0);
    }
    close(fds[0]);
    if (child < 0) {
        close(fds[1]);
        return -1;
    }
    waitpid(child, nullptr, 0);
    return fds[1];
}

std::string shortHostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::string host = name;
    return host.substr(0, host.find('.'));
}

}  // namespace

std::string farmSkipReason(const std::vector<std::string>& programs)
{
    if (geteuid() != 0)
        return "the farm daemons need root, and this test runs as uid " + std::to_string(geteuid());
    for (const std::string& p : programs)
        if (programPath(p).empty())
            return p + " is not installed (scripts/install-deps.sh --test installs it)";
    return "";
}

ShellRun runShell(const std::string& command, const std::string& dir, const Environment& environment,
                  double seconds)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // its own group, so that a time limit ends everything it started
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        unsetenv("DISPLAY");
        for (const auto& e : environment)
            setenv(e.first.c_str(), e.second.c_str(), 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    ShellRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * timeScale());
    bool open = pid > 0;
    while (open && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            run.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            open = false;
    }
    close(out[0]);
    if (pid <= 0)
        return run;
    if (open)
        kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!open && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    return run;
}

bool Daemon::start(const std::vector<std::string>& argv, const std::string& log)
{
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // Ends with the test even if the test is killed before its destructors run.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        int devnull = open("/dev/null", O_RDONLY);
        int to = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(devnull, 0);
        dup2(to, 1);
        dup2(to, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid > 0;
}

bool Daemon::running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0)
        return true;
    pid = -1;
    return false;
}

void Daemon::stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

// ------------------------------------------------------------ SlurmCluster

SlurmCluster::SlurmCluster(const std::string& dir) : dir(dir), conf(dir + "/slurm.conf") {}

SlurmCluster::~SlurmCluster()
{
    if (!jobs.empty() && slurmctld.running() && !waitIdle(0)) {
        std::string ids;
        for (int job : jobs)
            ids += " " + std::to_string(job);
        runShell("scancel" + ids, dir, client(), 10);
        waitIdle(15);
    }
    slurmd.stop();
    slurmctld.stop();
    munged.stop();
    if (sweeperPipe >= 0)
        close(sweeperPipe);  // the sweeper finds nothing left, and ends
}

Environment SlurmCluster::client() const
{
    return {{"SLURM_CONF", conf}};
}

std::string SlurmCluster::start()
{
    int sweeperEnd = startSweeper(conf);
    if (sweeperEnd < 0)
        return "cannot start the cluster's sweeper: " + std::string(std::strerror(errno));
    sweeperPipe = sweeperEnd;

    // munged wants its key readable by its user alone and its socket's
    // folders open to every user.
    const std::string keyDir = dir + "/munge-key", key = keyDir + "/munge.key", run = dir + "/munge",
                      socket = run + "/munge.socket";
    chmod(dir.c_str(), 0755);
    mkdir(keyDir.c_str(), 0700);
    mkdir(run.c_str(), 0755);
    unsigned char bytes[128];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return "no random bytes for the munge key";
    writeFile(key, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    chmod(key.c_str(), 0600);
    munged.start({programPath("munged"), "--foreground", "--key-file=" + key, "--socket=" + socket,
                  "--pid-file=" + run + "/munged.pid", "--seed-file=" + run + "/munged.seed",
                  "--log-file=" + run + "/munged.log"},
                 dir + "/munged.log");
    if (!waitUntil([&] { return fileExists(socket) || !munged.running(); }, 10) || !munged.running())
        return "munged did not start\n" + tail(dir + "/munged.log");

    const std::string node = shortHostName();
    mkdir((dir + "/state").c_str(), 0755);
    mkdir((dir + "/spool").c_str(), 0755);
    // Three CPUs: the three tasks of the test's array run at once.
    // config_overrides: the node is what this file says, whatever the
    // machine's cores, so slurmd never drains it for a mismatch.
    int ctldPort = freePort(), slurmdPort = freePort();
    while (slurmdPort == ctldPort)
        slurmdPort = freePort();
    writeFile(conf, "ClusterName=talventest\n"
                    "SlurmctldHost=" + node + "(127.0.0.1)\n"
                    "SlurmctldPort=" + std::to_string(ctldPort) + "\n"
                    "SlurmdPort=" + std::to_string(slurmdPort) + "\n"
                    "SlurmUser=root\nSlurmdUser=root\n"
                    "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" + socket + "\n"
                    "StateSaveLocation=" + dir + "/state\nSlurmdSpoolDir=" + dir + "/spool\n"
                    "SlurmctldPidFile=" + dir + "/slurmctld.pid\nSlurmdPidFile=" + dir + "/slurmd.pid\n"
                    "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                    "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\nSchedulerType=sched/builtin\n"
                    "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
                    "JobCompType=jobcomp/none\nMpiDefault=none\nMailProg=/bin/true\nReturnToService=2\n"
                    "MinJobAge=600\n"  // finished tasks stay listed by scontrol while the test reads them
                    "SlurmdParameters=config_overrides\n"
                    "NodeName=" + node + " NodeAddr=127.0.0.1 CPUs=3 State=UNKNOWN\n"
                    "PartitionName=test Nodes=" + node + " Default=YES MaxTime=INFINITE State=UP\n");
    // cgroup/v1 named outright: with linuxproc and task/none it is loaded but
    // never used, where the default's detection fails on a machine (a
    // container, a chroot) that has no cgroup file system mounted.
    writeFile(dir + "/cgroup.conf", "CgroupPlugin=cgroup/v1\n");
    // In the foreground, each logs to its standard error.
    slurmctld.start({programPath("slurmctld"), "-D", "-f", conf}, dir + "/slurmctld.log");
    slurmd.start({programPath("slurmd"), "-D", "-N", node, "-f", conf}, dir + "/slurmd.log");
    bool idle = waitUntil(
        [&] {
            return !slurmctld.running() || !slurmd.running() ||
                   runShell("sinfo -h -o %T", dir, client(), 10).output == "idle\n";
        },
        30);
    if (!idle || !slurmctld.running() || !slurmd.running())
        return "the one-node cluster did not come up\n" + logs();
    return "";
}

int SlurmCluster::submit(const std::string& sbatchLine, const std::string& in, const Environment& environment,
                         std::string* said)
{
    Environment all = environment;
    all.push_back(client()[0]);
    ShellRun r = runShell(sbatchLine, in, all, 30);
    *said = r.output;
    std::smatch m;
    if (r.code != 0 || !std::regex_search(r.output, m, std::regex("Submitted batch job ([0-9]+)")))
        return -1;
    jobs.push_back(std::stoi(m[1]));
    return jobs.back();
}

bool SlurmCluster::waitIdle(double seconds)
{
    return waitUntil(
        [&] {
            ShellRun r = runShell("squeue -h -o %i", dir, client(), 10);
            return r.code == 0 && r.output.empty();
        },
        seconds);
}

std::map<int, std::string> SlurmCluster::taskStates(int job)
{
    std::map<int, std::string> states;
    std::istringstream in(runShell("scontrol -o show job " + std::to_string(job), dir, client(), 10).output);
    const std::regex fields("ArrayTaskId=([0-9]+) .* JobState=([A-Z_]+) .* ExitCode=([0-9:]+)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, fields))
            states[std::stoi(m[1])] = m[2].str() + " " + m[3].str();
    return states;
}

std::string SlurmCluster::logs() const
{
    return tail(dir + "/munged.log") + tail(dir + "/slurmctld.log") + tail(dir + "/slurmd.log");
}

// --------------------------------------------------------------- SshServer

SshServer::SshServer(const std::string& dir) : dir(dir) {}

std::string SshServer::start()
{
    // sshd will not start without its privilege separation folder, which its
    // service makes at boot. Made as that service makes it when missing, and
    // left: another sshd may have come to use it meanwhile.
    if (!fileExists("/run/sshd") && mkdir("/run/sshd", 0755) != 0)
        return "cannot make /run/sshd: " + std::string(std::strerror(errno));
    ShellRun keys = runShell("ssh-keygen -q -t ed25519 -N '' -C farm-test-host -f host_key && "
                             "ssh-keygen -q -t ed25519 -N '' -C farm-test-client -f client_key && "
                             "cp client_key.pub authorized_keys && mkdir home",
                             dir, {}, 30);
    if (keys.code != 0)
        return "ssh-keygen failed: " + keys.output;
    port = freePort();
    do
        closedPort = freePort();
    while (closedPort == port);
    // The sessions' HOME is a folder of the test's, so nothing lands in
    // root's; the client's Mesa settings are let through.
    const std::string config = dir + "/sshd_config";
    writeFile(config, "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\n"
                      "HostKey " + dir + "/host_key\nPidFile " + dir + "/sshd.pid\n"
                      "AuthorizedKeysFile " + dir + "/authorized_keys\n"
                      "StrictModes no\n"  // the test's folder is under the world-writable /tmp
                      "PubkeyAuthentication yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                      "UsePAM no\nPermitRootLogin prohibit-password\nPrintMotd no\nPrintLastLog no\n"
                      "MaxStartups 200\nMaxSessions 200\n"  // GNU Parallel opens one per core and host
                      "AcceptEnv LIBGL_ALWAYS_SOFTWARE MESA_SHADER_CACHE_DISABLE\n"
                      "SetEnv HOME=" + dir + "/home\n");
    sshd.start({programPath("sshd"), "-D", "-e", "-f", config}, dir + "/sshd.log");
    if (!waitUntil([&] { return accepts(port) || !sshd.running(); }, 10) || !sshd.running())
        return "sshd did not start\n" + tail(dir + "/sshd.log");
    writeFile(dir + "/known_hosts", "[127.0.0.1]:" + std::to_string(port) + " " + readFile(dir + "/host_key.pub"));
    return "";
}

std::string SshServer::clientConfig(const std::string& refused)
{
    std::string text;
    for (const char* host : {"host1", "host2", "host3"})
        text += std::string("Host ") + host + "\n  HostName 127.0.0.1\n  Port " +
                std::to_string(host == refused ? closedPort : port) + "\n";
    text += "Host *\n  User root\n  IdentityFile " + dir + "/client_key\n  IdentitiesOnly yes\n  BatchMode yes\n"
            "  UserKnownHostsFile " + dir + "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
            "  StrictHostKeyChecking yes\n"
            // The whole run it is compared with draws in Mesa's software renderer.
            "  SetEnv LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true\n";
    const std::string path = dir + "/ssh_config" + (refused.empty() ? "" : "-refusing-" + refused);
    writeFile(path, text);
    return path;
}

std::string SshServer::log() const
{
    return readFile(dir + "/sshd.log");
}

}  // namespace e2e
