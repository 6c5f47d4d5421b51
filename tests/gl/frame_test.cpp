#include "gl_fixture.h"

#include <cstdlib>

#include <FL/Fl.H>
#include <FL/gl.h>

#include "app/modeler_application.h"
#include "commands/save_image.h"

#include "model/control_table.h"

using namespace BoxModelControl;

namespace {

// Tolerant classes of what a person sees in the frame.
bool isBlack(const unsigned char* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }
bool isPlate(const unsigned char* p)  // the lit white plate: a light, neutral grey
{
    return p[0] > 90 && std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
}
bool isFigure(const unsigned char* p) { return p[1] > 60 && p[1] > p[0] + 40 && p[1] >= p[2]; }

struct Census {
    int black = 0, plate = 0, figure = 0;
    double figureX = 0, figureY = 0;  // centroid, rows from the top
};

Census census(const Frame& f)
{
    Census c;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const unsigned char* p = f.at(x, y);
            c.black += isBlack(p);
            c.plate += isPlate(p);
            if (isFigure(p)) {
                ++c.figure;
                c.figureX += x;
                c.figureY += y;
            }
        }
    if (c.figure) {
        c.figureX /= c.figure;
        c.figureY /= c.figure;
    }
    return c;
}

}  // namespace

using FrameTest = GlTest;

TEST_F(FrameTest, DefaultsShowAWhitePlateAndAGreenFigureOnBlack)
{
    Frame f = readFrame();
    ASSERT_EQ(f.width, view()->w());
    Census c = census(f);
    const int pixels = f.width * f.height;
    EXPECT_GT(c.black, pixels * 7 / 10) << "background";
    EXPECT_GT(c.plate, pixels / 50) << "plate";
    EXPECT_GT(c.figure, pixels / 200) << "figure";
    EXPECT_LT(c.figure, pixels / 10) << "figure";
    EXPECT_TRUE(isBlack(f.at(2, 2)) && isBlack(f.at(f.width - 3, f.height - 3))) << "corners";

    // The figure stands on the plate: its centroid lies above the plate's.
    double plateY = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            plateY += isPlate(f.at(x, y)) ? y : 0;
    EXPECT_LT(c.figureY, plateY / c.plate);
}

TEST_F(FrameTest, WireframeShowsTheBackgroundBetweenOutlines)
{
    Frame filled = readFrame();
    selectMode(DrawMode::Wireframe);
    Frame wire = readFrame();
    int plate = 0, nowBlack = 0, lit = 0;
    for (int y = 0; y < wire.height; ++y)
        for (int x = 0; x < wire.width; ++x) {
            if (isPlate(filled.at(x, y))) {
                ++plate;
                nowBlack += isBlack(wire.at(x, y));
            }
            lit += !isBlack(wire.at(x, y));
        }
    ASSERT_GT(plate, 0);
    EXPECT_GT(nowBlack, plate * 9 / 10) << "the plate's inside is background in Wireframe";
    EXPECT_GT(lit, 200) << "outlines are drawn";
    EXPECT_LT(lit, census(filled).plate) << "far fewer lit pixels than the filled plate alone";
}

TEST_F(FrameTest, PlacementControlsMoveTheFigureButNotThePlate)
{
    Frame before = readFrame();
    Census b = census(before);
    struct Case {
        int control;
        double value;
        double dx, dy;  // expected centroid shift: sign and least size in pixels
    };
    const Case cases[] = {{XPosition, 2, 10, 0}, {XPosition, -2, -10, 0}, {YPosition, 2.5, 0, -10}, {ZPosition, -3, 0, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << controlTable[c.control].name << " " << c.value);
        setControl(c.control, c.value);
        Frame after = readFrame();
        Census a = census(after);
        ASSERT_GT(a.figure, 0);
        if (c.dx) {
            EXPECT_GT((a.figureX - b.figureX) / c.dx, 1.0);
        }
        if (c.dy) {
            EXPECT_GT((a.figureY - b.figureY) / c.dy, 1.0);
        }
        // The plate only shows or loses what the figure covers.
        int moved = 0;
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x) {
                const unsigned char *p = before.at(x, y), *q = after.at(x, y);
                if ((isPlate(p) && !isPlate(q) && !isFigure(q)) || (isPlate(q) && !isPlate(p) && !isFigure(p)))
                    ++moved;
            }
        EXPECT_LT(moved, 20) << "plate pixels that changed without the figure's doing";
        setControl(c.control, controlTable[c.control].defaultValue);
    }
}

// Flat Shaded and Wireframe keep each part's own colours: the plate stays
// neutral and the model keeps its hue, and the picture is the same whatever
// style or model was drawn before it (in Wireframe some outlines of one
// lie over the other).
TEST_F(FrameTest, FlatShadedAndWireframeKeepEachPartsColours)
{
    auto neutral = [](const unsigned char* p) { return !isBlack(p) && std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12; };
    for (double seed : {0.0, 4.0}) {
        setControl(TreeSeed, seed);
        selectMode(DrawMode::Normal);
        Frame normal = readFrame();
        for (DrawMode mode : {DrawMode::FlatShaded, DrawMode::Wireframe}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", style " << static_cast<int>(mode));
            selectMode(mode);
            Frame styled = readFrame();
            // The other model in Normal, then the other style, then this one again.
            setControl(TreeSeed, seed == 0 ? 4 : 0);
            selectMode(DrawMode::Normal);
            drawFrame();
            selectMode(mode == DrawMode::FlatShaded ? DrawMode::Wireframe : DrawMode::FlatShaded);
            drawFrame();
            setControl(TreeSeed, seed);
            selectMode(mode);
            EXPECT_TRUE(readFrame().rgb == styled.rgb) << "the same picture whatever came before";

            int plate = 0, plateKept = 0, model = 0, modelKept = 0;
            for (int y = 0; y < styled.height; ++y)
                for (int x = 0; x < styled.width; ++x) {
                    const unsigned char *n = normal.at(x, y), *p = styled.at(x, y);
                    if (isBlack(n) || isBlack(p))
                        continue;
                    if (isPlate(n)) {
                        ++plate;
                        plateKept += neutral(p);
                    } else if (!neutral(n)) {
                        ++model;
                        modelKept += !neutral(p);
                    }
                }
            ASSERT_GT(plate, 50);
            ASSERT_GT(model, 50);
            EXPECT_GT(plateKept, plate * 3 / 4) << "the plate's pixels are the plate's colour";
            EXPECT_GT(modelKept, model * 3 / 4) << "the model's pixels keep their colour";
        }
    }
}

// The animation timer fires for the whole run; only with Enable checked does
// a tick redraw the view, about 40 times a second.
TEST_F(FrameTest, AnimationRedrawsOnlyWhileEnabled)
{
    ModelerApplication* app = ModelerApplication::current();

    // One tick, as the timer calls it: enabled, it asks for a redraw and the
    // next flush draws exactly one frame; disabled, nothing is drawn. A flush
    // reads no events, so no exposure from another window on the shared
    // display can add a frame here.
    for (bool enabled : {false, true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        Fl::flush();
        ASSERT_EQ(view()->damage(), 0);
        app->animationEnabled = enabled;
        std::vector<PrimitiveRecord> records;
        setPrimitiveRecorder(&records);
        ModelerApplication::onAnimationTick(nullptr);
        EXPECT_EQ(view()->damage() != 0, enabled);
        Fl::flush();
        setPrimitiveRecorder(nullptr);
        int plates = 0;  // one ground plate per frame
        for (const PrimitiveRecord& r : records)
            plates += r.kind == PrimitiveRecord::Box;
        EXPECT_EQ(plates, enabled ? 1 : 0);
        EXPECT_TRUE(Fl::has_timeout(ModelerApplication::onAnimationTick)) << "each tick sets the next";
        Fl::remove_timeout(ModelerApplication::onAnimationTick);
    }
    app->animationEnabled = false;
}

// Nothing in the scene changes with time: a tick shows the last still frame
// again, pixel for pixel, without drawing the model; any change in between
// (a redraw asked for by anything else) gets a new frame.
TEST_F(FrameTest, AnimationShowsTheUnchangedFrameAgain)
{
    ModelerApplication* app = ModelerApplication::current();
    app->animationEnabled = true;
    auto tick = [&] {
        std::vector<PrimitiveRecord> records;
        setPrimitiveRecorder(&records);
        unsigned long before = view()->framesShown();
        ModelerApplication::onAnimationTick(nullptr);
        Fl::remove_timeout(ModelerApplication::onAnimationTick);
        Fl::flush();
        setPrimitiveRecorder(nullptr);
        EXPECT_EQ(view()->framesShown(), before + 1) << "every tick shows a frame";
        return records.size();
    };
    setControl(TreeSeed, 2);
    view()->redraw();
    Fl::flush();
    EXPECT_GT(tick(), 0u) << "the first tick draws the frame it keeps";
    EXPECT_EQ(tick(), 0u) << "the next shows it again";

    Frame drawn = readFrame();
    ASSERT_TRUE(view()->drawKeptFrame());
    glFinish();
    EXPECT_TRUE(readFramePixels(drawn.width, drawn.height) == drawn.rgb) << "the kept frame is the drawn one";

    setControl(TreeSeed, 3);
    view()->redraw();
    EXPECT_GT(tick(), 0u) << "a changed scene is drawn";
    EXPECT_EQ(tick(), 0u);
    view()->size(view()->w() - 10, view()->h());
    EXPECT_GT(tick(), 0u) << "a resized view is drawn";

    app->animationEnabled = false;
    ModelerApplication::onAnimationTick(nullptr);
    Fl::remove_timeout(ModelerApplication::onAnimationTick);
    EXPECT_FALSE(view()->drawKeptFrame()) << "the frame is dropped when Animate is off";
}
