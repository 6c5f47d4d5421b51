// File > Export Model: the dialog's filter picks the format; "All Files"
// goes by the name's extension, glTF when it names neither.
#include <string>

#include <FL/Fl_Native_File_Chooser.H>

#include "app/main_window.h"
#include "commands/export_model.h"
#include "view/modeler_view.h"

void MainWindow::exportModel()
{
    std::string name = chooseFile(Fl_Native_File_Chooser::BROWSE_SAVE_FILE,
                                  "glTF Binary (*.glb)\t*.glb\nWavefront OBJ (*.obj)\t*.obj", "Export Model");
    if (name.empty())
        return;
    ModelFormat format = ModelFormat::GltfBinary;
    switch (chooser->filter_value()) {
    case 0: format = ModelFormat::GltfBinary; break;
    case 1: format = ModelFormat::Obj; break;
    default: modelFormatForName(name, &format); break;
    }
    // The primitives read the modelview matrix back from the view's context.
    if (view->shown())
        view->make_current();
    std::string cause;
    bool ok = ::exportModel(name, format, *view, &cause);
    view->redraw();  // the collecting draw cleared the back buffer
    if (!ok)
        showAlert("Save failed!", cause);
}
