/*
 * Redirects a standard stream at descriptor level into a temporary file and returns what was
 * written there. The constructor swaps the descriptor, take() swaps it back and reads the file,
 * and the destructor swaps it back only if take() has not. savedFd holds that state: 0 or more
 * while capturing, -1 afterwards.
 */
#include "support/output_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void flush(std::FILE* stream)
{
    // iostreams write through stdio's buffers, but flush them first all the same.
    if (stream == stdout) {
        std::cout.flush();
    } else {
        std::cerr.flush();
        std::clog.flush();
    }
    std::fflush(stream);
}

}  // namespace

OutputCapture::OutputCapture(std::FILE* stream) : stream(stream), fd(fileno(stream))
{
    std::FILE* file = std::tmpfile();
    if (!file)
        fail("OutputCapture: temporary file");
    // The duplicate keeps the file open after fclose, and starting at 3 keeps it off the standard
    // descriptors.
    captureFd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 3);
    std::fclose(file);
    if (captureFd < 0)
        fail("OutputCapture: temporary file");
    flush(stream);
    savedFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (savedFd < 0 || dup2(captureFd, fd) < 0) {
        // close may overwrite errno, which fail() reads. Both descriptors are closed here because
        // a constructor that throws gets no destructor call.
        int error = errno;
        if (savedFd >= 0)
            close(savedFd);
        close(captureFd);
        errno = error;
        fail("OutputCapture: redirecting the stream");
    }
}

OutputCapture::~OutputCapture()
{
    if (savedFd >= 0)
        restore();
    close(captureFd);
}

void OutputCapture::restore()
{
    // Flushed while still redirected, so that buffered text lands in the capture and not in the
    // restored stream.
    flush(stream);
    dup2(savedFd, fd);
    close(savedFd);
    savedFd = -1;
}

std::string OutputCapture::take()
{
    if (savedFd < 0)
        return {};
    restore();
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // Reads at its own offset, since the shared file position stands where the last write
        // ended.
        ssize_t n = pread(captureFd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("OutputCapture: reading the captured text");
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}
