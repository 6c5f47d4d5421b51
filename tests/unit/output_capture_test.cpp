#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/output_capture.h"

// Every way the program writes reaches the capture; more than a pipe holds is
// taken whole; the stream writes to where it did before. (A descriptor write
// comes first: on a buffered stream it would pass text still in the buffer.)
TEST(OutputCapture, TakesStdioIostreamsAndDescriptorWritesInOrderAndRestoresTheStream)
{
    for (std::FILE* stream : {stderr, stdout}) {
        SCOPED_TRACE(stream == stderr ? "stderr" : "stdout");
        std::ostream& os = stream == stderr ? std::cerr : std::cout;
        int fd = fileno(stream);
        const std::string big(200000, 'x');

        OutputCapture outer(stream);
        std::fputs("before ", stream);  // buffered in stdio when the inner capture starts
        std::string inner;
        {
            OutputCapture capture(stream);
            ASSERT_EQ(write(fd, "write ", 6), 6);
            std::fprintf(stream, "stdio ");
            os << "iostream ";
            std::fputs(big.c_str(), stream);
            inner = capture.take();
            EXPECT_EQ(capture.take(), "") << "a second take has nothing";
        }
        std::fputs("after", stream);
        EXPECT_EQ(inner, "write stdio iostream " + big);
        EXPECT_EQ(outer.take(), "before after") << "the inner capture gave the stream back";
    }
}

TEST(OutputCapture, DroppedWithoutTakingRestoresTheStream)
{
    OutputCapture outer(stderr);
    {
        OutputCapture dropped(stderr);
        std::fputs("dropped", stderr);
    }
    std::fputs("kept", stderr);
    EXPECT_EQ(outer.take(), "kept");
}
