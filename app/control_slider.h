// A control's slider: a value slider whose drag ends where the pointer was
// let go. The toolkit's slider ignores the release position, so the last
// moves of a fast drag, which may arrive only with the release, were lost.
// A double click calls onDoubleClick (the control back to its start-up
// value); the press and release of that second click move nothing.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Value_Slider.H>

class ControlSlider : public Fl_Value_Slider {
public:
    ControlSlider(int x, int y, int w, int h) : Fl_Value_Slider(x, y, w, h) {}

    void (*onDoubleClick)(ControlSlider* slider) = nullptr;

    int handle(int event) override
    {
        if (event == FL_PUSH && Fl::event_clicks() > 0 && Fl::event_button() == FL_LEFT_MOUSE && onDoubleClick) {
            secondClick = true;
            onDoubleClick(this);
            return 1;
        }
        if (secondClick && (event == FL_DRAG || event == FL_RELEASE)) {
            secondClick = event != FL_RELEASE;
            return 1;
        }
        if (event == FL_RELEASE && Fl::pushed() == this)
            Fl_Value_Slider::handle(FL_DRAG);  // at the release position: calls back if it moves the value
        return Fl_Value_Slider::handle(event);
    }

private:
    bool secondClick = false;
};
