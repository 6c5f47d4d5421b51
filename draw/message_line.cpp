#include "draw/message_line.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool progressOpen = false;

}  // namespace

void endProgress()
{
    if (progressOpen)
        std::fputc('\n', stderr);
    progressOpen = false;
}

void printLine(const char* format, ...)
{
    endProgress();
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void showProgress(const char* format, ...)
{
    std::fputc('\r', stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    progressOpen = true;
}
