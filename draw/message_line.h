// Lines on standard error that stay off the progress line a run with no
// display keeps open on a terminal ("frame N of M", rewritten in place).
//
//   printLine(format, ...)      printf onto standard error (the format
//                               gives its '\n'), after ending an open
//                               progress line
//   showProgress(format, ...)   rewrites the progress line, left open
//   endProgress()               ends an open progress line with a newline
//
// Every line a program's run prints on standard error goes through here.
#pragma once

void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void showProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void endProgress();
