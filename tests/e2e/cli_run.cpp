/*
 * Starts the program in a forked child and gathers what it prints, how it ends and what files it
 * leaves. runCli makes a channel for each output stream and forks; the child goes through execCli,
 * which sets stdin, folder, environment and limits and then turns into the program. The parent
 * drains both streams until they close or a deadline passes, reaps the child and fills a CliRun,
 * which describe turns into text for failure messages. filesIn and decodePng look at the results
 * afterwards and share no state with the run.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "modeler_session.h"

namespace e2e {

// Failures leave through _exit, so the forked copy runs none of the test process's exit handlers:
// 126 when dir cannot be entered, 127 when the program cannot be executed. The parent sees these
// as ordinary exit codes.
[[noreturn]] void execCli(const std::vector<std::string>& args, const std::string& dir, const RunOptions& options)
{
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    if (options.display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", options.display.c_str(), 1);
    // Set after DISPLAY, so an entry of that name overrides options.display; the two settings
    // below override entries in turn.
    for (const auto& e : options.environment)
        setenv(e.first.c_str(), e.second.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    signal(SIGINT, SIG_DFL);  // as in a terminal, though a shell may start tests with it ignored
    if (options.fileSizeLimit >= 0) {
        rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(TALVEN_MODELER_BINARY)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TALVEN_MODELER_BINARY, argv.data());
    _exit(127);
}

CliRun runCli(const std::vector<std::string>& args, const std::string& dir, const RunOptions& options)
{
    int out[2], err[2] = {-1, -1}, terminal = -1;
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    if (options.stderrTerminal) {
        int child = -1;
        if (openpty(&terminal, &child, nullptr, nullptr, nullptr) != 0)
            return {};
        err[0] = terminal;
        err[1] = child;
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execCli(args, dir, options);
    }
    // The parent's copies of the write ends have to go, or the reads below would never meet the
    // end of the streams.
    close(out[1]);
    close(err[1]);
    CliRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::duration<double>(120 * timeScale());
    auto interrupt = start + std::chrono::duration<double>(options.interruptAfter);
    bool interrupted = options.interruptAfter < 0;
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (!interrupted && std::chrono::steady_clock::now() >= interrupt)
            interrupted = kill(pid, SIGINT) == 0;
        // Waking after 100 ms at the latest lets the loop reach its interrupt and deadline checks
        // while the child is silent.
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);  // a terminal gives EIO once the program is gone
                // poll skips negative descriptors, so a finished stream drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    // A stream still open means the deadline passed. The kill keeps waitpid from blocking, and
    // code stays -1 and signal 0.
    if (open > 0)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (open == 0 && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    if (open == 0 && WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

std::string describe(const CliRun& r)
{
    return "exit " + std::to_string(r.code) + (r.signal ? ", signal " + std::to_string(r.signal) : "") + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

Decoded decodePng(const std::string& bytes)
{
    Decoded d;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return d;
    // Three bytes per pixel whatever the file holds, so pixel x, y starts at 3 * (y * width + x).
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    return d;
}

}  // namespace e2e
