// What the process writes to standard error (or standard output) while a
// piece of code runs, whichever way it writes: stdio, iostreams or write(2)
// on the stream's descriptor.
//
//   OutputCapture capture(stderr);        starts capturing
//   ...                                   code under test
//   std::string text = capture.take();    stops and returns the text
//
// Destroying a capture that was not taken restores the stream and drops the
// text. Captures of one stream nest only in order (the inner one first).
#pragma once

#include <cstdio>
#include <string>

class OutputCapture {
public:
    explicit OutputCapture(std::FILE* stream);  // stderr or stdout
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::string take();

private:
    void restore();

    std::FILE* stream;
    int fd;               // the stream's descriptor, 2 or 1
    int savedFd = -1;     // what the descriptor was while capturing
    int captureFd = -1;   // an unlinked temporary file: never blocks, however much is written
};
