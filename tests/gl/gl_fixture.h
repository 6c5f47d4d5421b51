// The shared fixture of the OpenGL tests: the real application, set up once
// per process with the real control table, its "Model" window and view shown
// on the test display, and the view's GL context current.
//
//   GlTest           resets controls, draw state, camera and GL state per test
//   drawFrame        one frame of the view, as the toolkit would draw it
//   recordFrame      the same frame's primitives through the recording seam
//   readFrame        the frame read back from the back buffer (Save Image's way)
//   worldPoint/Dir   a primitive's frame in world coordinates
//   FileSizeLimit    makes writes past a size fail, to inject write errors
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

// DrawState::current() as it was first created, before anything drew.
extern DrawState firstDrawState;

struct Vec3 {
    double x, y, z;
};

// The point (x, y, z) of a primitive's frame, in world coordinates.
Vec3 worldPoint(const PrimitiveRecord& r, double x, double y, double z);
// The frame's direction (x, y, z) in world coordinates, normalised.
Vec3 worldDirection(const PrimitiveRecord& r, double x, double y, double z);

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows bottom first, as glReadPixels gives them
    // The pixel at column x, row y counted from the top of the view.
    const unsigned char* at(int x, int y) const { return &rgb[3 * ((height - 1 - y) * width + x)]; }
};

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static ModelerView* view();
    static void setControl(int index, double value);
    static double control(int index);

    void drawFrame();
    std::vector<PrimitiveRecord> recordFrame();
    Frame readFrame();

    // A fresh directory for this test's files, removed with its files after it.
    const std::string& tempDir();
    std::string tempPath(const char* name) { return tempDir() + "/" + name; }

private:
    std::string dir;
};

// Sets LC_ALL to a locale with a decimal comma: an installed one, or one
// built in dir (localedef needs no root to write outside the system's
// directory). Its name, or nullptr when there is none. restoreCLocale puts
// the C locale back.
const char* useDecimalCommaLocale(const std::string& dir);
void restoreCLocale();

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);

// While alive, a file of this process may grow to at most `bytes`; a write
// past that fails with EFBIG (the test program starts as the modeler does).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit previous;
};
