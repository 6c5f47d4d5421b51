/*
 * Asks for a video's settings in a modal dialog and shows the export's progress in a second modal
 * window. The button callbacks only store a result: the dialog's answer, which askVideoSettings()
 * tests after each wait for events, or the progress window's stopped flag. The progress window
 * runs no event loop of its own, so its owner has to let FLTK handle events for the bar to redraw
 * and Cancel to arrive.
 */
#include "app/video_export_dialog.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include "app/command_line.h"
#include "app/main_window.h"
#include "commands/export_video.h"

namespace {

// askVideoSettings() fills the menu with the same numbers in the same order, as the chosen row is
// used as an index here.
const int kSampleChoices[] = {1, 2, 4, 8};

// A window of ours centred over another one.
void centreOver(Fl_Window& window, const Fl_Window& over)
{
    window.position(over.x() + (over.w() - window.w()) / 2, over.y() + (over.h() - window.h()) / 2);
}

// The dialog's widgets, made in their tab order inside the window.
struct SettingsDialog {
    enum Answer { Waiting, Ok, Cancel };

    // The window comes first: its constructor makes it the current group, so the widgets below add
    // themselves to it until end(). Being destroyed last, it outlives them.
    Fl_Window window{250, 190, "Export Video"};
    Fl_Int_Input width{90, 15, 80, 25, "Width:"};
    Fl_Int_Input height{90, 45, 80, 25, "Height:"};
    Fl_Choice samples{90, 75, 80, 25, "Samples:"};
    Fl_Int_Input crf{90, 105, 80, 25, "CRF:"};
    Fl_Return_Button ok{75, 150, 80, 25, "OK"};
    Fl_Button cancel{160, 150, 80, 25, "Cancel"};
    Answer answer = Waiting;

    SettingsDialog() { window.end(); }
};

void onDialogOk(Fl_Widget*, void* data) { static_cast<SettingsDialog*>(data)->answer = SettingsDialog::Ok; }
void onDialogCancel(Fl_Widget*, void* data) { static_cast<SettingsDialog*>(data)->answer = SettingsDialog::Cancel; }

// A whole number of digits alone, from lowest to highest.
bool readNumber(const char* text, int lowest, int highest, int* value)
{
    // strtol() would take leading spaces and a sign, so the first character must be a digit. An
    // empty field fails here too.
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || n < lowest || n > highest)
        return false;
    *value = static_cast<int>(n);
    return true;
}

// What the dialog holds, into settings; an alert and false for a value out of range.
bool readDialog(const SettingsDialog& d, VideoExportSettings& settings)
{
    // Filled first and copied back at the end, so a refused field leaves settings untouched.
    VideoExportSettings read = settings;
    if (!readNumber(d.width.value(), 1, kMaxImageSide, &read.width) ||
        !readNumber(d.height.value(), 1, kMaxImageSide, &read.height)) {
        showAlert(("The width and height are whole numbers from 1 to " + std::to_string(kMaxImageSide) + ".").c_str());
        return false;
    }
    read.samples = kSampleChoices[d.samples.value() < 0 ? 0 : d.samples.value()];
    if (read.kind != VideoKind::Gif) {
        const bool vp9 = read.kind == VideoKind::WebM;
        const int highest = vp9 ? 63 : 51;
        if (!readNumber(d.crf.value(), 0, highest, &read.crf)) {
            showAlert(("The CRF of " + std::string(vp9 ? "VP9" : "H.264") + " is a whole number from 0 to " +
                       std::to_string(highest) + ".")
                          .c_str());
            return false;
        }
    }
    settings = read;
    return true;
}

}  // namespace

bool askVideoSettings(VideoExportSettings& settings, const Fl_Window& over)
{
    // With no current group the dialog becomes a window of its own, not a child of whatever group
    // is open.
    Fl_Group* previous = Fl_Group::current();
    Fl_Group::current(nullptr);
    SettingsDialog d;
    Fl_Group::current(previous);
    d.width.value(std::to_string(settings.width).c_str());
    d.height.value(std::to_string(settings.height).c_str());
    d.samples.add("1|2|4|8");
    d.samples.value(0);
    for (int i = 0; i < 4; ++i)
        if (kSampleChoices[i] == settings.samples)
            d.samples.value(i);
    if (settings.kind == VideoKind::Gif) {
        d.crf.deactivate();  // a GIF has a palette, not a quality
    } else {
        // A negative crf stands for the kind's default.
        d.crf.value(std::to_string(settings.crf >= 0 ? settings.crf : defaultCrf(settings.kind)).c_str());
    }
    d.ok.callback(onDialogOk, &d);
    d.cancel.callback(onDialogCancel, &d);
    d.window.callback(onDialogCancel, &d);  // the title bar's close, Escape
    centreOver(d.window, over);
    d.window.set_modal();
    d.window.show();
    // A refused field puts the answer back to Waiting and the dialog stays open. If the window
    // gets hidden without an answer, the loop ends and the result is false.
    while (d.answer == SettingsDialog::Waiting && d.window.shown()) {
        Fl::wait();
        if (d.answer == SettingsDialog::Ok && !readDialog(d, settings))
            d.answer = SettingsDialog::Waiting;
    }
    d.window.hide();
    return d.answer == SettingsDialog::Ok;
}

// At least one frame and one pass: show() divides by frames, and the bar needs a range above zero.
VideoExportProgress::VideoExportProgress(long long frameCount, int passCount, const Fl_Window& over)
    : frames(frameCount > 0 ? frameCount : 1), passes(passCount > 0 ? passCount : 1)
{
    Fl_Group* previous = Fl_Group::current();
    Fl_Group::current(nullptr);
    window = std::make_unique<Fl_Window>(330, 100, "Exporting Video");
    // The window owns the label, bar and button as its children and deletes them with itself.
    label = new Fl_Box(10, 8, 310, 22);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    bar = new Fl_Progress(10, 34, 310, 20);
    bar->minimum(0);
    bar->maximum(static_cast<float>(frames * passes));
    bar->selection_color(FL_BLUE);
    Fl_Button* cancel = new Fl_Button(240, 66, 80, 25, "Cancel");
    cancel->callback(onCancel, this);
    window->end();
    Fl_Group::current(previous);
    window->callback(onCancel, this);  // the title bar's close, Escape
    centreOver(*window, over);
    window->set_modal();
    window->show();
    show(0);
}

VideoExportProgress::~VideoExportProgress() = default;

void VideoExportProgress::show(long long done)
{
    // The frame drawn last, or the first before any.
    const long long at = done > 0 ? done - 1 : 0;
    // done counts through all passes. With 10 frames and 2 passes, 10 is frame 10 of pass 0, and
    // 11 gives at = 10, which is frame 1 of pass 1.
    const long long pass = at / frames, frame = at % frames + 1;
    // A GIF's first pass makes its palette: say which pass the frames are of.
    std::string text = passes > 1 && pass == 0 ? "Palette: frame " : "Frame ";
    text += std::to_string(frame) + " of " + std::to_string(frames);
    label->copy_label(text.c_str());
    bar->value(static_cast<float>(done));
}

void VideoExportProgress::onCancel(Fl_Widget*, void* data)
{
    static_cast<VideoExportProgress*>(data)->stopped = true;
}
