/*
 * Prints messages and a rewritable progress line on standard error, with shared state recording
 * whether that line is open and how wide it is. A message first closes the line, then goes to the
 * innermost live keeper as well as to the stream.
 */
#include "draw/message_line.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool progressOpen = false;
int progressWidth = 0;  // the open line's length, for a shorter one to cover
PrintedLines* keeper = nullptr;

}  // namespace

void endProgress()
{
    if (progressOpen)
        std::fputc('\n', stderr);
    progressOpen = false;
    progressWidth = 0;
}

void printLine(const char* format, ...)
{
    endProgress();
    va_list args;
    va_start(args, format);
    // Formatting uses up a va_list, so the keeper's text is made from a copy and args stays fresh
    // for vfprintf. The kept text is cut at 1023 characters; the printed one is not.
    if (keeper) {
        va_list again;
        va_copy(again, args);
        char line[1024];
        std::vsnprintf(line, sizeof line, format, again);
        va_end(again);
        keeper->keep(line);
    }
    std::vfprintf(stderr, format, args);
    va_end(args);
}

PrintedLines::PrintedLines() : outer(keeper)
{
    // Keepers nest through outer, so they must be destroyed in reverse order of creation.
    keeper = this;
}

PrintedLines::~PrintedLines()
{
    keeper = outer;
}

void PrintedLines::keep(const char* line)
{
    text = line;
}

std::string PrintedLines::last() const
{
    return text.substr(0, text.find('\n'));
}

void showProgress(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, negative on error: 300 becomes 255, what the buffer
    // holds.
    n = n < 0 ? 0 : n >= static_cast<int>(sizeof line) ? static_cast<int>(sizeof line) - 1 : n;
    // Spaces over what a longer line before left.
    std::fprintf(stderr, "\r%s%*s", line, progressWidth > n ? progressWidth - n : 0, "");
    // After a width of 20, a line of 12 gets 8 spaces and 12 is stored.
    progressWidth = n;
    std::fflush(stderr);
    progressOpen = true;
}

std::string oneLineText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Unsigned, so UTF-8 bytes from 0x80 up are copied unchanged, not taken for control
        // characters.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else
            out += c;
    }
    return out;
}
