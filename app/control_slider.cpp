#include "app/control_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Window.H>

namespace {

// The field a typed value goes into, over the number of the slider it
// belongs to: one in each window with sliders, hidden while not typing.
class NumberField : public Fl_Float_Input {
public:
    NumberField() : Fl_Float_Input(0, 0, 70, 20) { textsize(10); }

    ControlSlider* slider = nullptr;

    int handle(int event) override
    {
        if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            ControlSlider* s = slider;
            close();
            if (s)
                s->applyTyped(typedText.c_str());
            return 1;
        }
        if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
            close();
            return 1;
        }
        if (event == FL_UNFOCUS) {
            Fl_Float_Input::handle(event);
            close();  // leaving the field cancels: the number shows what is in force
            return 1;
        }
        return Fl_Float_Input::handle(event);
    }

    void close()
    {
        typedText = value();
        if (!slider)
            return;
        slider = nullptr;
        hide();
        if (Fl_Group* g = parent())
            g->redraw();
    }

    std::string typedText;
};

NumberField* fieldIn(Fl_Group* w)
{
    for (int i = 0; w && i < w->children(); ++i)
        if (NumberField* f = dynamic_cast<NumberField*>(w->child(i)))
            return f;
    return nullptr;
}

}  // namespace

void ControlSlider::startTyping()
{
    Fl_Window* w = window();
    if (!w)
        return;
    NumberField* field = fieldIn(w);
    if (!field) {
        field = new NumberField();
        w->add(field);  // last: drawn over the sliders, and given a click first
    }
    field->slider = this;
    field->resize(x(), y(), std::max(kNumberWidth * 2, 70), h());
    char text[40];
    format(text);
    field->value(text);
    field->show();
    field->take_focus();
    field->position(field->size(), 0);  // all of it selected: typing replaces it
    w->redraw();
}

bool ControlSlider::applyTyped(const char* text)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == text || (end && *end) || !std::isfinite(v)) {
        redraw();
        return false;
    }
    const double low = std::min(minimum(), maximum()), high = std::max(minimum(), maximum());
    v = std::max(low, std::min(high, v));
    value(v);
    redraw();
    do_callback();
    return true;
}

int ControlSlider::handle(int event)
{
    if (event == FL_PUSH && Fl::event_clicks() > 0 && Fl::event_button() == FL_LEFT_MOUSE && onDoubleClick &&
        Fl::event_x() >= x() + kNumberWidth) {
        secondClick = true;
        onDoubleClick(this);
        return 1;
    }
    if (secondClick && (event == FL_DRAG || event == FL_RELEASE)) {
        secondClick = event != FL_RELEASE;
        return 1;
    }
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_x() < x() + kNumberWidth) {
        startTyping();
        return 1;
    }
    if (event == FL_RELEASE && Fl::pushed() == this)
        Fl_Value_Slider::handle(FL_DRAG);  // at the release position: calls back if it moves the value
    return Fl_Value_Slider::handle(event);
}
