// Lines on standard error that stay off the progress line a run with no
// display keeps open on a terminal ("frame N of M", rewritten in place).
//
//   printLine(format, ...)      printf onto standard error (the format
//                               gives its '\n'), after ending an open
//                               progress line
//   showProgress(format, ...)   rewrites the progress line, left open
//   endProgress()               ends an open progress line with a newline
//   PrintedLines                while alive, keeps the last line printLine
//                               prints too (a script's exception gives it)
//   oneLineText(text)           a name or path from a file as one line: a
//                               newline as \n, a tab as \t, any other
//                               control character as \xNN
//
// Every line a program's run prints on standard error goes through here.
#pragma once

void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void showProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void endProgress();

#include <string>

std::string oneLineText(const std::string& text);

class PrintedLines {
public:
    PrintedLines();
    ~PrintedLines();
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    // The first line of the last printLine, without its newline (a usage
    // error's, not the hint after it); empty when none was printed.
    std::string last() const;

    void keep(const char* line);  // printLine's

private:
    std::string text;
    PrintedLines* outer;
};
