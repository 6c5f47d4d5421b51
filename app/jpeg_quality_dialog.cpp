#include "app/jpeg_quality_dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

Dialog2::Dialog2() : Fl_Group(0, 0, 0, 0)
{
    end();  // later widgets must not land in the dialog
}

Dialog2::~Dialog2() = default;

void Dialog2::onOk(Fl_Widget*, void* data)
{
    static_cast<Dialog2*>(data)->done = true;
}

int Dialog2::askQuality()
{
    done = false;
    Fl_Group* previous = Fl_Group::current();
    Fl_Group::current(nullptr);
    Fl_Window window(200, 100, "Enter JPEG quality setting");
    Fl_Text_Display prompt(100, 20, 0, 0, "Enter JPEG quality setting");
    Fl_Int_Input input(85, 30, 30, 20);
    input.value("95");
    Fl_Button ok(75, 60, 50, 20, "Ok");
    ok.callback(onOk, this);
    window.end();
    Fl_Group::current(previous);
    window.show();

    // Not modal: other windows keep working. Closing the window by its title
    // bar hides it, which ends the wait without an answer.
    while (!done && window.shown())
        Fl::wait();

    errno = 0;
    long q = std::strtol(input.value(), nullptr, 10);  // leading digits; 0 when none
    if (q > INT_MAX)
        q = INT_MAX;
    if (q < INT_MIN)
        q = INT_MIN;
    return static_cast<int>(q);
}
