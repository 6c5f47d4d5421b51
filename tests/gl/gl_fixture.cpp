/*
 * Runs the real modeler once per test process and brings it back to a known state around each
 * test. main registers an environment that opens the display, starts the application and remembers
 * the first draw state and view size; GlTest::SetUp restores from those values, and TearDown
 * undoes GL changes and removes files. The other functions draw, record or read back a frame, or
 * help tests with locales, files and write failures.
 */
#include "gl_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/gl.h>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/startup.h"
#include "commands/save_image.h"
#include "draw/output_file.h"
#include "draw/scene_file.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

// Filled once by GlEnvironment::SetUp and copied over the current state before each test, so a
// test may change mode, quality or colours without undoing it.
DrawState firstDrawState;

namespace {

// The view's size when first shown; GlTest::SetUp compares against it because a test may resize
// the window.
int viewWidth = 0, viewHeight = 0;

// A failed set-up ends the process: gtest would report the tests as
// skipped, which the test runner does not count as failures.
[[noreturn]] void setupFailed(const char* why)
{
    std::fprintf(stderr, "OpenGL test set-up failed: %s\n", why);
    std::exit(1);
}

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        firstDrawState = *DrawState::current();  // before anything can draw

        // Many test processes start at once; a busy server may refuse a
        // connection for a moment.
        if (!openDisplay(50))
            setupFailed("these tests need an X display in DISPLAY (an Xvfb will do)");
        startModeler();
        // Generous: many test processes share one server.
        if (!showModeler(120, true))
            setupFailed("the view never drew on the display");
        viewWidth = modelerView()->w();
        viewHeight = modelerView()->h();
    }

    void TearDown() override { ModelerApplication::destroy(); }
};

}  // namespace

Vec3 worldPoint(const PrimitiveRecord& r, double x, double y, double z)
{
    // OpenGL stores matrices by column, so m[12] to m[14] hold the translation: after
    // glTranslated(1.5, -2, 0.25) on the identity, the origin maps to (1.5, -2, 0.25).
    const double* m = r.modelview;
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

Vec3 worldDirection(const PrimitiveRecord& r, double x, double y, double z)
{
    const double* m = r.modelview;
    // A direction ignores the translation, so m[12] to m[14] are left out. The result must not
    // have zero length, since it is divided by that length.
    Vec3 d{m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z};
    double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / n, d.y / n, d.z / n};
}

void GlTest::SetUp()
{
    ModelerApplication* app = ModelerApplication::current();
    ASSERT_TRUE(app->mainWindow && view()->shown()) << "no view on the display";
    resetControls();

    // Close before the draw state is overwritten: the state holds the open scene file's pointer,
    // which the copy would replace.
    closeSceneFile();
    setPrimitiveRecorder(nullptr);
    *DrawState::current() = firstDrawState;
    *view()->camera = OrbitCamera();

    if (view()->w() != viewWidth || view()->h() != viewHeight) {
        // The view is also sized explicitly, so that its size is exact whatever the window's own
        // resize did to it.
        app->mainWindow->modelWindow->size(viewWidth, viewHeight + 1);
        view()->size(viewWidth, viewHeight);
        Fl::flush();
    }
    view()->make_current();
    glRenderMode(GL_RENDER);
    glPushAttrib(GL_ALL_ATTRIB_BITS);  // whatever a test changes goes back after it
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GlTest::TearDown()
{
    // A test that ended early may have left its local vector installed or a scene file open; both
    // go before anything draws again.
    setPrimitiveRecorder(nullptr);
    closeSceneFile();
    view()->make_current();
    glRenderMode(GL_RENDER);
    // Pairs with the push in SetUp. Attribute groups do not include matrix contents, so the
    // modelview matrix is reset separately.
    glPopAttrib();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

ModelerView* GlTest::view()
{
    return modelerView();
}

void GlTest::setControl(int index, double value)
{
    ModelerApplication::current()->writeControl(index, value);
}

double GlTest::control(int index)
{
    return ModelerApplication::current()->readControl(index);
}

void GlTest::drawFrame()
{
    view()->make_current();
    view()->draw();
    glFinish();
}

std::vector<PrimitiveRecord> GlTest::recordFrame()
{
    std::vector<PrimitiveRecord> records;
    // The recorder points at a local vector, so it has to be removed before this function returns.
    setPrimitiveRecorder(&records);
    drawFrame();
    setPrimitiveRecorder(nullptr);
    return records;
}

Frame GlTest::readFrame()
{
    drawFrame();
    Frame f;
    f.width = view()->w();
    f.height = view()->h();
    f.rgb = readFramePixels(f.width, f.height);
    return f;
}

const std::string& GlTest::tempDir()
{
    if (dir.empty()) {
        // A writable array, because mkdtemp replaces the X's in place. The directory is made on
        // first use only.
        char name[] = "/tmp/talven-gl-XXXXXX";
        if (mkdtemp(name))
            dir = name;
        EXPECT_FALSE(dir.empty()) << "cannot create a temporary directory";
    }
    return dir;
}

const char* useDecimalCommaLocale(const std::string& dir)
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (const char* found = std::setlocale(LC_ALL, name))
            return found;
    std::ofstream source(dir + ".src");
    for (const char* c : {"CTYPE", "COLLATE", "MONETARY", "TIME", "MESSAGES", "PAPER", "NAME", "ADDRESS",
                          "TELEPHONE", "MEASUREMENT", "IDENTIFICATION"})
        source << "LC_" << c << "\ncopy \"POSIX\"\nEND LC_" << c << "\n";
    // Only the numeric category comes from de_DE; that is enough for the decimal comma.
    source << "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n";
    source.close();
    std::string command = "mkdir -p '" + dir + "' && localedef -i '" + dir + ".src' -f UTF-8 '" + dir +
                          "/comma.UTF-8' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warns about the copied categories; setlocale tells
    setenv("LOCPATH", dir.c_str(), 1);
    const char* found = std::setlocale(LC_ALL, "comma.UTF-8");
    if (!found)
        unsetenv("LOCPATH");
    return found;
}

void restoreCLocale()
{
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &previous);
    struct rlimit limit = previous;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous);
}

int main(int argc, char** argv)
{
    // As the program starts: a write past the file size limit fails with EFBIG.
    handleSaveSignals(-1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);
    return RUN_ALL_TESTS();
}
