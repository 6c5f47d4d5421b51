// The windows of File > Export Video.
//
//   askVideoSettings(settings)   the "Export Video" dialog: width, height,
//                                samples a pixel and the encoder's CRF (none
//                                for a GIF), OK or Cancel; false when
//                                cancelled or closed
//   VideoExportProgress          the window shown while the frames are
//                                written: "Frame N of M" over a progress bar,
//                                and Cancel
//
// Both are modal: while they are up the other windows redraw but take no
// input, so nothing the export reads can change under it.
#pragma once

#include <memory>

struct VideoExportSettings;
class Fl_Box;
class Fl_Progress;
class Fl_Widget;
class Fl_Window;

// settings comes in with the kind and the proposed values (the view's size);
// on OK it holds what was entered. A value out of range gets an alert and
// the dialog stays open with what was typed. Centred over `over`.
bool askVideoSettings(VideoExportSettings& settings, const Fl_Window& over);

class VideoExportProgress {
public:
    // frames: a pass's; a GIF draws them twice (palette, then picture).
    VideoExportProgress(long long frames, int passes, const Fl_Window& over);
    ~VideoExportProgress();
    VideoExportProgress(const VideoExportProgress&) = delete;
    VideoExportProgress& operator=(const VideoExportProgress&) = delete;

    // done: the frames drawn so far over every pass.
    void show(long long done);
    // Cancel pressed, or the window closed.
    bool cancelled() const { return stopped; }

    static void onCancel(Fl_Widget* widget, void* data);

private:
    std::unique_ptr<Fl_Window> window;
    Fl_Box* label;
    Fl_Progress* bar;
    long long frames;
    int passes;
    bool stopped = false;
};
