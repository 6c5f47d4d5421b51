// A control's slider: a value slider whose drag ends where the pointer was
// let go. The toolkit's slider ignores the release position, so the last
// moves of a fast drag, which may arrive only with the release, were lost.
// A double click calls onDoubleClick (the control back to its start-up
// value); the press and release of that second click move nothing.
// A click on the number at its left opens a field over it: a typed value,
// clamped to the slider's range, applies with Enter (the callback runs as
// for a key); Escape or leaving the field cancels.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Value_Slider.H>

class ControlSlider : public Fl_Value_Slider {
public:
    ControlSlider(int x, int y, int w, int h) : Fl_Value_Slider(x, y, w, h) {}

    void (*onDoubleClick)(ControlSlider* slider) = nullptr;

    int handle(int event) override;

    // The typed text as the slider's value, clamped to its range; false
    // (and nothing changes) when it is no number.
    bool applyTyped(const char* text);

    static constexpr int kNumberWidth = 35;  // the toolkit's box for the number

private:
    void startTyping();

    bool secondClick = false;
};
