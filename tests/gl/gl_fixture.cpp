#include "gl_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/gl.h>

#include "app/control_record.h"
#include "app/main_window.h"
#include "app/modeler_application.h"
#include "draw/scene_file.h"
#include "model/control_table.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

// Last: X11 defines macros such as None.
#include <FL/x.H>

DrawState firstDrawState;

namespace {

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
        Display* display = XOpenDisplay(nullptr);
        for (int attempt = 0; !display && std::getenv("DISPLAY") && attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            display = XOpenDisplay(nullptr);
        }
        if (!display)
            setupFailed("these tests need an X display in DISPLAY (an Xvfb will do)");
        fl_open_display(display);

        ModelerApplication* app = ModelerApplication::current();
        app->setup(createBoxModel, boxModelControlSpecs(), BoxModelControl::NumControls);
        Fl::visual(FL_DOUBLE);
        app->mainWindow->show();

        // Let the toolkit map the windows and draw the view once.
        ModelerView* v = app->mainWindow->view;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // generous: many test processes share one server
        while (!v->valid() && std::chrono::steady_clock::now() < until) {
            Fl::wait(0.05);
            if (v->shown() && v->visible_r()) {
                v->redraw();
                Fl::flush();
            }
        }
        if (!v->shown() || !v->valid())
            setupFailed("the view never drew on the display");
        viewWidth = v->w();
        viewHeight = v->h();
        v->make_current();
    }

    void TearDown() override { ModelerApplication::destroy(); }
};

}  // namespace

Vec3 worldPoint(const PrimitiveRecord& r, double x, double y, double z)
{
    const double* m = r.modelview;
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

Vec3 worldDirection(const PrimitiveRecord& r, double x, double y, double z)
{
    const double* m = r.modelview;
    Vec3 d{m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z};
    double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / n, d.y / n, d.z / n};
}

void GlTest::SetUp()
{
    ModelerApplication* app = ModelerApplication::current();
    ASSERT_TRUE(app->mainWindow && view()->shown()) << "no view on the display";
    for (int i = 0; i < BoxModelControl::NumControls; ++i)
        app->writeControl(i, controlTable[i].defaultValue);

    closeSceneFile();
    setPrimitiveRecorder(nullptr);
    *DrawState::current() = firstDrawState;
    *view()->camera = OrbitCamera();

    if (view()->w() != viewWidth || view()->h() != viewHeight) {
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
    setPrimitiveRecorder(nullptr);
    closeSceneFile();
    view()->make_current();
    glRenderMode(GL_RENDER);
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
    return ModelerApplication::current()->mainWindow->view;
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
    f.rgb.assign(static_cast<std::size_t>(f.width) * f.height * 3, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, f.width);
    glReadPixels(0, 0, f.width, f.height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
    glPopClientAttrib();
    return f;
}

const std::string& GlTest::tempDir()
{
    if (dir.empty()) {
        char name[] = "/tmp/talven-gl-XXXXXX";
        if (mkdtemp(name))
            dir = name;
        EXPECT_FALSE(dir.empty()) << "cannot create a temporary directory";
    }
    return dir;
}

std::string readFile(const std::string& path)
{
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
    previousHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    struct rlimit limit = previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);
    return RUN_ALL_TESTS();
}
