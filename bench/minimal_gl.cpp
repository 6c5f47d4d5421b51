// The start-up floor: an FLTK program that opens one GL window of the
// model view's size, in a window titled and built like the program's
// "Model" window, and clears it to a colour.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

namespace {

class ClearedWindow : public Fl_Gl_Window {
public:
    ClearedWindow() : Fl_Gl_Window(0, 0, 340, 296) { mode(FL_RGB | FL_DOUBLE | FL_DEPTH); }

    void draw() override
    {
        glViewport(0, 0, w(), h());
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

}  // namespace

int main()
{
    Fl::visual(FL_DOUBLE);
    Fl_Double_Window window(340, 296, "Model");
    ClearedWindow view;
    window.end();
    window.show();
    view.show();
    return Fl::run();
}
