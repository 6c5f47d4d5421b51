/*
 * Checks an off-screen GL context by drawing into it and reading the pixels back. One test covers
 * colours, row order, packing and depth on a tiny frame; the other covers resizing and the sizes
 * that must be refused. Both call GL straight after create or resize, so they rely on those
 * leaving the context current.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>

#include "commands/save_image.h"
#include "view/headless_context.h"

namespace {

TEST(HeadlessContextTest, DrawsAndReadsBackWithNoDisplay)
{
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "these tests must run with DISPLAY unset";
    std::string error;
    auto context = HeadlessContext::create(7, 5, &error);
    ASSERT_TRUE(context) << error;
    EXPECT_STREQ(context->platform(), "surfaceless");
    // glBegin and glColor3f, used further down, belong to the compatibility profile; a core
    // profile does not have them.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).find("Compatibility Profile"),
              std::string::npos)
        << glGetString(GL_VERSION);

    // One pixel of colour in a black frame, at column 2, row 1 from the bottom:
    // rows come back bottom first and 7 * 3 bytes long, with no padding.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor box, so the second clear colours exactly one pixel and needs no
    // geometry or matrices.
    glEnable(GL_SCISSOR_TEST);
    glScissor(2, 1, 1, 1);
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // With an alignment of 8, GL would pad each 21-byte row to 24 bytes. Set on purpose, it shows
    // that the reader packs its rows tightly whatever the caller's state is.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    std::vector<unsigned char> rgb = readFramePixels(context->width(), context->height());
    ASSERT_EQ(rgb.size(), 7u * 5u * 3u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const unsigned char* p = &rgb[3 * (y * 7 + x)];
            bool lit = x == 2 && y == 1;
            EXPECT_EQ(p[0], lit ? 255 : 0) << x << "," << y;
            // Half intensity scales to 127.5 in an 8-bit channel and is expected to round to 128.
            EXPECT_EQ(p[1], lit ? 128 : 0) << x << "," << y;
        }
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8) << "reading must restore the pack state it changes";

    // A depth buffer that works: a nearer quad drawn second wins, a farther one loses.
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto quad = [](float z, float r, float g) {
        glColor3f(r, g, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, z);
        glVertex3f(1, -1, z);
        glVertex3f(1, 1, z);
        glVertex3f(-1, 1, z);
        glEnd();
    };
    // With default matrices and depth range, z 0 becomes depth 0.5 and z 0.5 becomes 0.75. GL_LESS
    // then rejects the second quad, which has no red, so the red byte stays 255.
    quad(0.0f, 1, 0);
    quad(0.5f, 0, 1);
    EXPECT_EQ(readFramePixels(context->width(), context->height())[0], 255) << "the farther quad was drawn over the nearer";
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HeadlessContextTest, ResizesAndRefusesSizesBeyondTheRenderer)
{
    std::string error;
    auto context = HeadlessContext::create(340, 296, &error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->resize(64, 32, &error)) << error;
    EXPECT_EQ(context->width(), 64);
    EXPECT_EQ(readFramePixels(context->width(), context->height()).size(), 64u * 32u * 3u);

    // 1 << 20 is 1048576, the width the message must name. A refused resize has to leave the old
    // size and framebuffer in use.
    EXPECT_FALSE(context->resize(1 << 20, 10, &error));
    EXPECT_NE(error.find("1048576x10"), std::string::npos) << error;
    // The framebuffer it had still draws.
    EXPECT_EQ(context->width(), 64);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(readFramePixels(context->width(), context->height())[1], 255);

    EXPECT_FALSE(HeadlessContext::create(0, 10, &error));
}

}  // namespace
