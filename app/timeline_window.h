// The "Timeline" window: the animation's time and keys, seen and moved.
//
//   TimelineWindow()   builds the window, hidden
//   toggle()           Animate > Timeline: shows it, or hides it
//   show()             shows it (with its content brought up to date)
//   refresh()          shows what the application holds: the ruler, Play or
//                      Pause, Loop, the frame rate, the time and frame
//                      number, the selected key's mode, an unkeyed change
//   ruler              seconds and frames, a marker per key and one for the
//                      current time (drawn with the toolkit's calls): press
//                      and drag to scrub, press a key's marker to select it
//                      and drag to move it (to whole frames)
//   shortcuts          the keys its widgets do not take go to the control
//                      panel's menus, as from the Model window
//
// Its callbacks find the window through the widget's window and call one
// operation of the application (app/animate_commands.cpp).
#pragma once

class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Light_Button;
class Fl_Value_Input;
class Fl_Widget;

class TimelineWindow {
public:
    TimelineWindow();
    ~TimelineWindow();
    TimelineWindow(const TimelineWindow&) = delete;
    TimelineWindow& operator=(const TimelineWindow&) = delete;

    void toggle();
    void show();
    void refresh();
    // After an entry: every field shows what is in force, typed over or not.
    void showValuesInForce();

    static void onPlay(Fl_Widget* widget, void* data);
    static void onLoop(Fl_Widget* widget, void* data);
    static void onFrameRate(Fl_Widget* widget, void* data);
    static void onTime(Fl_Widget* widget, void* data);
    static void onFrame(Fl_Widget* widget, void* data);
    static void onKeyMode(Fl_Widget* widget, void* data);

    Fl_Double_Window* window;
    Fl_Widget* ruler;  // a TimelineRuler
    Fl_Button* playButton;
    Fl_Light_Button* loopButton;
    Fl_Value_Input* rateInput;
    Fl_Value_Input* timeInput;
    Fl_Value_Input* frameInput;
    Fl_Choice* modeChoice;
    Fl_Box* status;
    // Shown once, or put where a run before left it: its place is kept.
    bool placed = false;

    static constexpr int Width = 600, Height = 110;
    // Room for the buttons, the frame rate and the time, and a ruler's marks.
    static constexpr int MinWidth = 340, MinHeight = 90;
    static constexpr double kMaxTime = 1e6;  // seconds a typed time may reach
};
