// The application singleton: owns the controls and the user interface and
// runs the event loop.
//
//   current()                        the instance (count -1 until setup)
//   setup(factory, specs, n)         builds the UI, one label + slider each
//   execute()                        shows the windows, runs Fl::run
//   controlCount / readControl / writeControl
//                                    the only way to the control values,
//                                    which live in the sliders alone
//   revealControl / concealControl   show or hide a control's label + slider
//   onSliderChanged / onAnimationTick  toolkit callbacks; both redraw the view
#pragma once

#include "app/control_record.h"

class Fl_Box;
class Fl_Value_Slider;
class Fl_Widget;
class MainWindow;
class ModelerView;

typedef ModelerView* (*ViewFactory)(int x, int y, int w, int h, const char* label);

class ModelerApplication {
public:
    static ModelerApplication* current();
    // Destroys the instance; the next current() creates a fresh one.
    static void destroy();

    void setup(ViewFactory factory, ControlSpec* specs, int count);
    int execute();

    unsigned int controlCount() const;
    double readControl(int index) const;
    void writeControl(int index, double value);
    void revealControl(int index);
    void concealControl(int index);

    static void onSliderChanged(Fl_Widget* widget, void* data);
    static void onAnimationTick(void* data);

    MainWindow* mainWindow = nullptr;
    int count = -1;
    Fl_Box** labelBoxes = nullptr;
    Fl_Value_Slider** sliders = nullptr;
    bool animationEnabled = false;

    ~ModelerApplication();

private:
    ModelerApplication() = default;
};
