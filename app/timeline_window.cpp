#include "app/timeline_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Input.H>
#include <FL/fl_draw.H>

#include "app/main_window.h"
#include "app/modeler_application.h"

namespace {

constexpr int kMargin = 14;       // room for the first and last labels
constexpr int kKeyRowHeight = 18;  // the markers' band at the ruler's foot
constexpr int kPickRadius = 6;     // pixels around a marker that pick it
constexpr int kDragStart = 3;      // pixels a marker's press must move to move its key

ModelerApplication* app() { return ModelerApplication::current(); }

// A close request hides the timeline alone; the program goes on.
void onTimelineClose(Fl_Widget* window, void*)
{
    if (Fl::event() == FL_CLOSE)
        window->hide();
}

// The nearest whole frame to a time.
double onFrame(double seconds)
{
    const Animation& a = app()->animation();
    return a.frameTime(a.frameAt(seconds));
}

// The spacing of labelled ticks: the smallest of 1, 2, 5 times a power of
// ten that leaves at least minPixels between labels.
double labelStep(double pixelsPerSecond, double minPixels)
{
    for (double power = 0.01;; power *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * power * pixelsPerSecond >= minPixels || m * power >= 1e6)
                return m * power;
}

}  // namespace

// The ruler: seconds along the top, a tick per frame where they fit, the
// animation's span unshaded, the key markers along the foot and the
// current time across it. It shows a stretch of time: fitted, from 0 past
// the last key and the time; once the wheel zooms (around the pointer) or
// pans (with Shift), the stretch the user chose, moved along when the time
// leaves it. A double click on its empty part fits it again.
class TimelineRuler : public Fl_Widget {
public:
    TimelineRuler(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void draw() override;
    int handle(int event) override;

    // The first second shown and the seconds shown, kept while a drag runs
    // so that the pointer and the ruler stay together.
    double start() const { return drag != Drag::Idle || !fitted ? heldStart : 0; }
    double span() const
    {
        if (drag != Drag::Idle || !fitted)
            return heldSpan;
        const double last = std::max(app()->animation().duration(), app()->animationTime());
        return std::max(5.0, std::ceil(last * 1.25 + 0.5));
    }
    double timeAt(int px) const
    {
        double t = start() + (px - left()) * span() / std::max(1, right() - left());
        return std::max(0.0, t);
    }
    int xAt(double t) const
    {
        double px = left() + (t - start()) / span() * (right() - left());
        return static_cast<int>(std::lround(std::max(-1e6, std::min(1e6, px))));
    }
    // A chosen stretch follows the time when it leaves it (a typed time, a
    // key stepped to, playback).
    void follow(double seconds)
    {
        if (fitted || drag != Drag::Idle || (seconds >= heldStart && seconds <= heldStart + heldSpan))
            return;
        heldStart = std::max(0.0, seconds - heldSpan / 2);
    }

private:
    int left() const { return x() + kMargin; }
    int right() const { return x() + w() - kMargin; }
    int keyRowTop() const { return y() + h() - kKeyRowHeight; }
    // The key whose marker is under the pointer, or -1.
    int keyUnder(int px, int py) const;
    // The wheel: zoom by factor around the pointer, or pan by part of the span.
    void zoom(double factor, int px);
    void pan(double parts);
    void hold()
    {
        heldStart = start();
        heldSpan = span();
    }

    enum class Drag { Idle, Scrub, Key };
    Drag drag = Drag::Idle;
    bool fitted = true;
    double heldStart = 0, heldSpan = 5;
    double timeBeforeClick = 0;
    int draggedKey = -1;
    int pressX = 0;
    bool keyMoving = false;  // past kDragStart: a click alone only selects
};

// The ruler shows from a twentieth of a second to a million seconds.
constexpr double kLeastSpan = 0.05, kMostSpan = 1e6;

void TimelineRuler::zoom(double factor, int px)
{
    const double at = timeAt(px);
    hold();
    const double changed = std::max(kLeastSpan, std::min(kMostSpan, heldSpan * factor));
    // The time under the pointer stays under it.
    heldStart = std::max(0.0, at - (px - left()) * changed / std::max(1, right() - left()));
    heldSpan = changed;
    fitted = false;
    redraw();
}

void TimelineRuler::pan(double parts)
{
    hold();
    heldStart = std::max(0.0, heldStart + parts * heldSpan);
    fitted = false;
    redraw();
}

void TimelineRuler::draw()
{
    const Animation& a = app()->animation();
    const double first = start(), seconds = span();
    const double pps = (right() - left()) / seconds;
    fl_push_clip(x(), y(), w(), h());
    fl_color(fl_rgb_color(200, 200, 200));
    fl_rectf(x(), y(), w(), h());
    // The animation itself, from 0 to its last key.
    fl_color(fl_rgb_color(244, 244, 244));
    const int from = std::max(x(), xAt(0)), to = std::min(x() + w(), xAt(a.duration()));
    fl_rectf(from, y(), std::max(1, to - from + 1), h());

    fl_font(FL_HELVETICA, 10);
    const int base = keyRowTop();
    fl_color(fl_rgb_color(150, 150, 150));
    if (pps / a.fps() >= 4) {
        const long long frames = static_cast<long long>(seconds * a.fps()) + 1;
        for (long long k = a.frameAt(first), end = k + frames; k <= end; ++k) {
            int px = xAt(a.frameTime(k));
            fl_line(px, base - 4, px, base);
        }
    }
    fl_color(FL_BLACK);
    const double step = labelStep(pps, 48);
    for (long long i = static_cast<long long>(std::ceil(first / step - 1e-9)); i * step <= first + seconds + 1e-9; ++i) {
        const double t = i * step;
        const int px = xAt(t);
        fl_line(px, base - 12, px, base);
        char text[32];
        // Seconds, and the frame number under them.
        std::snprintf(text, sizeof text, "%gs", t);
        fl_draw(text, px - 20, y() + 2, 40, 12, FL_ALIGN_CENTER);
        std::snprintf(text, sizeof text, "%lld", a.frameAt(t));
        fl_color(fl_rgb_color(90, 90, 90));
        fl_draw(text, px - 20, y() + 14, 40, 12, FL_ALIGN_CENTER);
        fl_color(FL_BLACK);
    }
    fl_line(left(), base, right(), base);

    const int mid = base + kKeyRowHeight / 2;
    for (int i = 0; i < a.keyCount(); ++i) {
        const int px = xAt(a.key(i).time);
        const bool chosen = i == app()->selectedKey();
        fl_color(chosen ? fl_rgb_color(255, 200, 0) : fl_rgb_color(60, 60, 60));
        fl_polygon(px, mid - 6, px + 6, mid, px, mid + 6, px - 6, mid);
        fl_color(FL_BLACK);
        fl_loop(px, mid - 6, px + 6, mid, px, mid + 6, px - 6, mid);
    }

    // The current time; orange while it shows a change no key holds.
    const int now = xAt(app()->animationTime());
    fl_color(app()->unkeyedChange() ? fl_rgb_color(255, 120, 0) : FL_RED);
    fl_rectf(now - 1, y(), 2, h());
    fl_polygon(now - 5, y(), now + 5, y(), now, y() + 6);
    fl_pop_clip();
}

int TimelineRuler::keyUnder(int px, int py) const
{
    if (py < keyRowTop())
        return -1;
    const Animation& a = app()->animation();
    int best = -1, bestDistance = kPickRadius + 1;
    for (int i = 0; i < a.keyCount(); ++i) {
        int distance = std::abs(xAt(a.key(i).time) - px);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int TimelineRuler::handle(int event)
{
    const int px = Fl::event_x();
    switch (event) {
    case FL_PUSH:
        if (Fl::event_button() != FL_LEFT_MOUSE)
            return 1;
        draggedKey = keyUnder(px, Fl::event_y());
        if (draggedKey < 0 && Fl::event_clicks() > 0) {
            // The second press of a double click fits; the time goes back
            // to where the first press found it.
            fitted = true;
            Fl::event_clicks(0);
            app()->showTime(timeBeforeClick);
            redraw();
            return 1;
        }
        timeBeforeClick = app()->animationTime();
        hold();
        pressX = px;
        keyMoving = false;
        if (draggedKey >= 0) {
            drag = Drag::Key;
            app()->selectKey(draggedKey);
        } else {
            drag = Drag::Scrub;
            app()->showTime(onFrame(timeAt(px)), true);
        }
        return 1;
    case FL_DRAG:
        keyMoving = keyMoving || std::abs(px - pressX) > kDragStart;
        if (drag == Drag::Key && keyMoving)
            app()->dragKey(draggedKey, timeAt(px));
        else if (drag == Drag::Scrub)
            app()->showTime(onFrame(timeAt(px)), true);
        return 1;
    case FL_RELEASE: {
        // A busy program may get a fast drag's last moves only with the
        // release: its position is the drag's last move.
        const double released = timeAt(px);
        keyMoving = keyMoving || std::abs(px - pressX) > kDragStart;
        Drag ended = drag;
        drag = Drag::Idle;
        if (ended == Drag::Key) {
            if (keyMoving)
                app()->dragKey(draggedKey, released);
            app()->endKeyDrag();
        } else if (ended == Drag::Scrub) {
            app()->showTime(onFrame(released), false);
        }
        redraw();
        return 1;
    }
    case FL_MOUSEWHEEL: {
        // Shift turns the wheel into a pan (some servers send it sideways).
        const int along = Fl::event_dx() ? Fl::event_dx() : (Fl::event_state() & FL_SHIFT) ? Fl::event_dy() : 0;
        if (drag != Drag::Idle)
            return 1;
        if (along)
            pan(along * 0.1);
        else if (Fl::event_dy())
            zoom(Fl::event_dy() < 0 ? 0.8 : 1.25, px);
        return 1;
    }
    case FL_ENTER:
    case FL_LEAVE:
        return 1;  // the wheel comes to the widget below the pointer
    default:
        return Fl_Widget::handle(event);
    }
}

namespace {

Fl_Menu_Item modeItems[] = {
    {"linear", 0, nullptr, nullptr, 0, 0, 0, 12, 0},
    {"smooth", 0, nullptr, nullptr, 0, 0, 0, 12, 0},
    {"step", 0, nullptr, nullptr, 0, 0, 0, 12, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};
const Interpolation modes[] = {Interpolation::Linear, Interpolation::Smooth, Interpolation::Step};

Fl_Value_Input* numberField(int x, int y, int w, const char* label, double step)
{
    Fl_Value_Input* field = new Fl_Value_Input(x, y, w, 24, label);
    field->labelsize(12);
    field->textsize(12);
    field->step(step);
    field->value(1);
    field->value(0);  // a new value formats the text by the step
    field->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
    return field;
}

// "1 key", "2 keys".
std::string counted(long long n, const char* thing)
{
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

bool editing(Fl_Value_Input* field)
{
    return Fl::focus() == field || Fl::focus() == &field->input;
}

}  // namespace

TimelineWindow::TimelineWindow()
{
    window = new MenuKeysWindow(Width, Height, "Timeline");
    window->callback(onTimelineClose);
    window->when(FL_WHEN_NEVER);

    ruler = new TimelineRuler(0, 0, Width, 60);
    const int row = 66;
    // The row below keeps its widgets in place when the window widens.
    Fl_Group* controls = new Fl_Group(0, row, Width, Height - row);
    playButton = new Fl_Button(8, row, 60, 24, "Play");
    playButton->labelsize(12);
    playButton->callback(onPlay);
    loopButton = new Fl_Light_Button(72, row, 60, 24, "Loop");
    loopButton->labelsize(12);
    loopButton->callback(onLoop);
    // Step 0: the numbers as they are (%g), not rounded to a step.
    rateInput = numberField(170, row, 48, "fps", 0);
    rateInput->bounds(0.001, Animation::kMaxFps);
    rateInput->callback(onFrameRate, this);
    // Seconds to the millisecond, beside the frame number.
    timeInput = numberField(260, row, 72, "Time", 0.001);
    timeInput->bounds(0, kMaxTime);
    timeInput->callback(onTime, this);
    frameInput = numberField(384, row, 60, "Frame", 1);
    frameInput->bounds(0, static_cast<double>(kMaxAnimationFrames));
    frameInput->callback(onFrame, this);
    modeChoice = new Fl_Choice(500, row, 92, 24, "Key");
    modeChoice->labelsize(12);
    modeChoice->textsize(12);
    modeChoice->menu(modeItems);
    modeChoice->callback(onKeyMode);
    status = new Fl_Box(8, row + 26, Width - 16, 18);
    status->labelsize(11);
    status->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    controls->end();
    controls->resizable(nullptr);
    window->end();
    // The ruler takes the room, both ways; the row below keeps its size.
    window->resizable(ruler);
    window->size_range(MinWidth, MinHeight);
}

TimelineWindow::~TimelineWindow()
{
    delete window;
}

void TimelineWindow::toggle()
{
    if (window->shown() && window->visible())
        window->hide();
    else
        show();
}

void TimelineWindow::show()
{
    // Under the control panel the first time, as a window manager allows.
    MainWindow* m = static_cast<MainWindow*>(window->user_data());
    if (!placed && m)
        window->position(m->controlPanel->x(), m->controlPanel->y() + m->controlPanel->h() + 40);
    placed = true;
    refresh();
    window->show();
}

void TimelineWindow::refresh()
{
    ModelerApplication* a = app();
    const Animation& keys = a->animation();
    static_cast<TimelineRuler*>(ruler)->follow(a->animationTime());
    playButton->label(a->playing() ? "Pause" : "Play");
    loopButton->value(a->looping() ? 1 : 0);
    if (!editing(rateInput))
        rateInput->value(keys.fps());
    if (!editing(timeInput))
        timeInput->value(a->animationTime());
    if (!editing(frameInput))
        frameInput->value(static_cast<double>(keys.frameAt(a->animationTime())));
    const int key = a->selectedKey();
    if (key >= 0) {
        modeChoice->activate();
        modeChoice->value(static_cast<int>(std::find(modes, modes + 3, keys.key(key).mode) - modes));
    } else {
        modeChoice->value(-1);
        modeChoice->deactivate();
    }

    char text[200];
    if (keys.empty())
        std::snprintf(text, sizeof text, "No keys: Animate > Set Key (Ctrl+K) keys what is shown at this time.");
    else if (a->unkeyedChange())
        std::snprintf(text, sizeof text, "Unkeyed change: Set Key keeps it, moving the time drops it.");
    else if (key >= 0)
        std::snprintf(text, sizeof text, "Key %d of %d at %.3f s; %s over %.3f s.", key + 1, keys.keyCount(),
                      keys.key(key).time, counted(keys.frameCount(), "frame").c_str(), keys.duration());
    else
        std::snprintf(text, sizeof text, "%s; %s over %.3f s.", counted(keys.keyCount(), "key").c_str(),
                      counted(keys.frameCount(), "frame").c_str(), keys.duration());
    if (!status->label() || text != std::string(status->label()))
        status->copy_label(text);
    window->redraw();
}

void TimelineWindow::showValuesInForce()
{
    const Animation& keys = app()->animation();
    rateInput->value(keys.fps());
    timeInput->value(app()->animationTime());
    frameInput->value(static_cast<double>(keys.frameAt(app()->animationTime())));
    refresh();
}

namespace {

// A typed value that is not taken: said in the status line; the field then
// shows the value in force.
void refuse(const char* what, double value, const char* why)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s %g refused: %s", what, value, why);
    app()->report(line);
}

double typed(Fl_Widget* w) { return static_cast<Fl_Value_Input*>(w)->value(); }

}  // namespace

void TimelineWindow::onPlay(Fl_Widget*, void*) { app()->togglePlay(); }
void TimelineWindow::onLoop(Fl_Widget* w, void*) { app()->setLooping(static_cast<Fl_Light_Button*>(w)->value() != 0); }

void TimelineWindow::onFrameRate(Fl_Widget* w, void* data)
{
    const double fps = typed(w);
    if (fps > 0 && fps <= Animation::kMaxFps)
        app()->setFrameRate(fps);
    else
        refuse("A frame rate of", fps, "it is more than 0 and at most 1000 frames a second.");
    static_cast<TimelineWindow*>(data)->showValuesInForce();
}

void TimelineWindow::onTime(Fl_Widget* w, void* data)
{
    const double seconds = typed(w);
    if (seconds >= 0 && seconds <= kMaxTime)
        app()->showTime(seconds);
    else
        refuse("A time of", seconds, "times run from 0 to a million seconds.");
    static_cast<TimelineWindow*>(data)->showValuesInForce();
}

void TimelineWindow::onFrame(Fl_Widget* w, void* data)
{
    const double frame = std::floor(typed(w));
    if (frame >= 0 && frame <= static_cast<double>(kMaxAnimationFrames))
        app()->showTime(app()->animation().frameTime(static_cast<long long>(frame)));
    else
        refuse("Frame", frame, "frames run from 0 to a million.");
    static_cast<TimelineWindow*>(data)->showValuesInForce();
}

void TimelineWindow::onKeyMode(Fl_Widget* w, void*)
{
    int item = static_cast<Fl_Choice*>(w)->value();
    if (item >= 0 && item < 3)
        app()->setKeyMode(modes[item]);
}
