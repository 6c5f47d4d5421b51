// File > Save Raytracer File: one forced draw of the view with the scene file
// open writes the whole scene.
#include <cstdio>
#include <string>

#include <FL/Fl_Native_File_Chooser.H>

#include "app/main_window.h"
#include "draw/scene_file.h"
#include "view/modeler_view.h"

void MainWindow::saveSceneFile()
{
    std::string name = chooseFile(Fl_Native_File_Chooser::BROWSE_SAVE_FILE, "RAY File (*.ray)\t*.ray", "Save Raytracer File");
    if (name.empty())
        return;
    if (!openSceneFile(name.c_str())) {
        showAlert("Error opening file.", sceneFileError());
        return;
    }
    // The primitives read the modelview matrix back from the view's context.
    if (view->shown())
        view->make_current();
    view->draw();
    if (!closeSceneFile()) {
        showAlert("Save failed!", sceneFileError());
    }
}
