// The "Enter JPEG quality setting" question of File > Save Image.
#pragma once

#include <FL/Fl_Group.H>

class Fl_Widget;

class Dialog2 : public Fl_Group {
public:
    Dialog2();
    ~Dialog2() override;

    // Shows the quality window and waits for Ok; returns the entered quality.
    // Closing the window without Ok leaves done false: the caller cancels.
    int askQuality();
    static void onOk(Fl_Widget* widget, void* data);

    bool done = false;
};
