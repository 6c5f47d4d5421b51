// The OpenGL window that shows the model.
//
//   ModelerView(x, y, w, h, label)  owns its OrbitCamera
//   handle()   a drag moves the camera and redraws, the release position
//              being its last move; a press or release that moves nothing
//              redraws nothing; with when(FL_WHEN_RELEASE) a release calls
//              the callback
//   draw()     frame preparation (view/frame.h): the lasting GL state when
//              the context is new, then prepareFrame with the view's size
//   flush()    a frame for the screen: a draft (DrawState::draft) while a
//              mouse button is held in the view or on a slider, or while
//              holdDrafts(true) asks for them (scrubbing the timeline, a
//              playback that a full frame would leave behind), and the full
//              still frame as soon as that ends; direct draw() calls (Save
//              Image, tests) are always full
//   redrawUnchanged()  a redraw that changes nothing in the scene (the
//              animation's): the last still frame is shown again, unless
//              anything else asked for a new frame since
//   drawKeptFrame()    that frame into the back buffer, as it was read;
//              false when there is none of the view's size
//   forgetKeptFrame()  drop the frame kept for that
//
// A model view derives from it, draws its scene after ModelerView::draw and
// ends its draw() with frameDrawn().
//
//   tool       what the application adds to the mouse (a click, Ctrl and
//              Shift drags, the wheel, hovering: app/view_posing.h): it sees
//              each event before the camera and takes it by returning
//              nonzero; its overlay is drawn over every frame for the screen
#pragma once

#include <vector>

#include <FL/Fl_Gl_Window.H>

class OrbitCamera;

class ViewTool {
public:
    virtual int handle(int event) = 0;
    virtual void drawOverlay() = 0;

protected:
    ~ViewTool() = default;
};

class ModelerView : public Fl_Gl_Window {
public:
    ModelerView(int x, int y, int w, int h, const char* label = nullptr);
    ~ModelerView() override;

    void draw() override;
    void flush() override;
    int handle(int event) override;

    // A mouse button held in this view or on a slider, or drafts held.
    bool dragInProgress() const;
    void holdDrafts(bool hold);
    bool showsDraft() const { return draftShown; }
    unsigned long framesShown() const { return frames; }
    double lastFrameSeconds() const { return frameSeconds; }
    // What the last full still frame took to draw and show.
    double lastStillFrameSeconds() const { return stillFrameSeconds; }

    void redrawUnchanged();
    bool drawKeptFrame();
    void forgetKeptFrame();

    OrbitCamera* camera;
    ViewTool* tool = nullptr;

protected:
    void frameDrawn();

private:
    static void settleAfterDrag(void* view);
    void drawNewFrame();  // a draft or a still frame, by the toolkit's flush

    bool viewDrag = false;
    bool draftsHeld = false;
    bool draftShown = false;
    bool forScreen = false;  // within flush(): a frame the tool's overlay goes on
    unsigned long frames = 0;
    double frameSeconds = 0, stillFrameSeconds = 0;
    // The last still frame's pixels (RGBA, rows from the bottom), kept only
    // while the animation asks for unchanged redraws.
    bool keepFrames = false, keepThisFrame = false;
    std::vector<unsigned char> kept;
    int keptWidth = 0, keptHeight = 0;
};
