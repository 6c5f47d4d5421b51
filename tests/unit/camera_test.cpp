/*
 * Checks the orbit camera's numbers: its starting values, the up vector, the wrapping of elevation
 * and what mouse drags do. Setters and drags change the camera's parameters and mark it dirty;
 * recompute brings the derived vectors up to date and clears the mark. A drag is measured from the
 * last mouse position and acts by the action chosen at the press. Most expected values are
 * distances or angles worked out from the default camera, 20 units from its look-at point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "view/orbit_camera.h"

TEST(OrbitCamera, NewCameraValues)
{
    OrbitCamera c;
    EXPECT_EQ(c.getElevation(), 0.2f);
    EXPECT_EQ(c.getAzimuth(), 3.1415927f);
    EXPECT_EQ(c.getDolly(), -20.0f);
    EXPECT_EQ(c.getTwist(), 0.0f);
    EXPECT_EQ(c.getLookAt().x, 0);
    // The eye is 20 units out at elevation 0.2: y is 20 * sin(0.2) = 3.973 and z is 20 * cos(0.2)
    // = 19.601. x is not quite zero because the float azimuth only approximates pi.
    EXPECT_NEAR(c.getEyePosition().x, 0.0000017f, 1e-6f);
    EXPECT_NEAR(c.getEyePosition().y, 3.9733865f, 1e-5f);
    EXPECT_NEAR(c.getEyePosition().z, 19.601332f, 1e-4f);
    EXPECT_EQ(c.getUpVector().y, 1);
    EXPECT_EQ(c.getMouseAction(), MouseAction::None);
    EXPECT_FALSE(c.isDirty());
}

TEST(OrbitCamera, UpVectorByElevation)
{
    // Up turns to -1 between a quarter and three quarters of a turn. Larger angles wrap: 7.0 - 2
    // pi is 0.717, so up is 1, and 8.0 - 2 pi is 1.717, so up is -1. The last two rows are the
    // floats nearest the two limits, which still count as up.
    struct Case { float elevation; float up; } cases[] = {
        {1.5f, 1}, {1.58f, -1}, {2.0f, -1}, {4.7f, -1}, {4.72f, 1}, {7.0f, 1}, {8.0f, -1},
        {1.5707963705062866f, 1}, {4.71238899230957f, 1},
    };
    for (const Case& k : cases) {
        OrbitCamera c;
        c.setElevation(k.elevation);
        // The setter only marks the camera dirty, so the up vector is recomputed before it is
        // read.
        c.recompute();
        EXPECT_EQ(c.getUpVector().y, k.up) << "elevation " << k.elevation;
    }
    // A negative elevation from a Rotate drag is impossible, but setElevation
    // below -2 pi keeps one: its negative remainder means "up".
    OrbitCamera c;
    c.setElevation(-7.0f);
    c.recompute();
    EXPECT_LT(c.getElevation(), 0);
    EXPECT_EQ(c.getUpVector().y, 1);
}

// One addition brings -1 to 5.283, but -7 only to -0.717, so the result can still be negative.
TEST(OrbitCamera, SetElevationAddsTwoPiOnce)
{
    OrbitCamera c;
    c.setElevation(-1.0f);
    EXPECT_FLOAT_EQ(c.getElevation(), 5.2831855f);
    c.setElevation(-7.0f);
    EXPECT_FLOAT_EQ(c.getElevation(), -0.7168145f);
    EXPECT_TRUE(c.isDirty());
}

TEST(OrbitCamera, DragsFromTheDefaults)
{
    {
        OrbitCamera c;  // pan right 10 px
        c.mousePress(MouseAction::Pan, 100, 100);
        c.mouseDrag(110, 100);
        EXPECT_NEAR(c.getLookAt().x, -0.3f, 1e-5f);
        EXPECT_NEAR(c.getLookAt().y, 0, 1e-5f);
        EXPECT_NEAR(c.getLookAt().z, 0, 1e-5f);
        EXPECT_TRUE(c.isDirty());
    }
    {
        OrbitCamera c;  // pan down 10 px
        c.mousePress(MouseAction::Pan, 100, 100);
        c.mouseDrag(100, 110);
        EXPECT_NEAR(c.getLookAt().x, 0, 1e-5f);
        // The pan follows the tilted view plane: the 0.3 units split into 0.3 * cos(0.2) = 0.294
        // in y and 0.3 * sin(0.2) = 0.0596 in z.
        EXPECT_NEAR(c.getLookAt().y, 0.2940f, 1e-4f);
        EXPECT_NEAR(c.getLookAt().z, -0.0596f, 1e-4f);
    }
    {
        OrbitCamera c;  // rotate right 90 px lowers azimuth by 1 rad
        c.mousePress(MouseAction::Rotate, 0, 0);
        c.mouseDrag(90, 0);
        EXPECT_NEAR(c.getAzimuth(), 3.1415927f - 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(c.getElevation(), 0.2f);
    }
    {
        OrbitCamera c;  // rotate up past zero elevation lands just under 2 pi
        c.mousePress(MouseAction::Rotate, 0, 100);
        // 20 px at 90 px per radian is 0.222, which takes 0.2 to -0.022; adding 2 pi gives about
        // 6.261.
        c.mouseDrag(0, 80);
        EXPECT_GT(c.getElevation(), 6.0f);
        EXPECT_LT(c.getElevation(), OrbitCamera::TwoPi);
    }
    {
        OrbitCamera c;  // dolly down 10 px moves the eye away
        c.mousePress(MouseAction::Dolly, 0, 0);
        c.mouseDrag(0, 10);
        EXPECT_FLOAT_EQ(c.getDolly(), -20.8f);
    }
}

TEST(OrbitCamera, DragWithoutActionMovesOnlyTheLastPosition)
{
    OrbitCamera c;
    c.mousePress(MouseAction::Rotate, 5, 5);
    c.mouseRelease(400, 400);
    EXPECT_EQ(c.getMouseAction(), MouseAction::None);
    EXPECT_EQ(c.getLastMouseX(), 5);  // release keeps the last position
    // Clears the dirty mark, so that the check below tells whether the drag set it.
    c.recompute();
    c.mouseDrag(50, 60);
    EXPECT_EQ(c.getLastMouseX(), 50);
    EXPECT_EQ(c.getLastMouseY(), 60);
    EXPECT_FALSE(c.isDirty());
    EXPECT_FLOAT_EQ(c.getAzimuth(), 3.1415927f);
    EXPECT_FLOAT_EQ(c.getElevation(), 0.2f);
}

TEST(OrbitCamera, DegenerateCameraKeepsNoNaNAndRecovers)
{
    OrbitCamera c;
    c.setDolly(0);  // eye on the look-at point
    // This press keeps Pan in force for all the drags of the test; none of them presses again.
    c.mousePress(MouseAction::Pan, 0, 0);
    c.mouseDrag(10, 10);
    EXPECT_FALSE(std::isnan(c.getLookAt().x));
    EXPECT_FALSE(std::isnan(c.getLookAt().y));
    EXPECT_FALSE(std::isnan(c.getLookAt().z));
    c.setDolly(-20);
    // Here the view direction and the up vector are parallel, so their cross product gives no
    // usable sideways direction.
    c.setElevation(1.5707964f);  // straight above: view along the up vector
    c.mouseDrag(20, 20);
    EXPECT_FALSE(std::isnan(c.getLookAt().x));
    c.setElevation(0.2f);
    c.setAzimuth(3.1415927f);
    // The earlier drags may have moved the look-at point, so only the change made by the last one
    // is compared: 10 px right, 0 px down.
    float before = c.getLookAt().x;
    c.mouseDrag(30, 20);
    EXPECT_NEAR(c.getLookAt().x - before, -0.3f, 1e-4f);  // panning works again
}
