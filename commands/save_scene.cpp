#include "commands/save_scene.h"

#include "draw/scene_file.h"
#include "model/box_model.h"

CommandResult writeSceneFile(const char* path, OrbitCamera& camera, int width, int height)
{
    if (!openSceneFile(path))
        return CommandResult::failure("Error opening file.", sceneFileError());
    // The primitives read the modelview matrix back from the current context.
    drawModelFrame(camera, width, height);
    if (!closeSceneFile())
        return CommandResult::failure("Save failed!", sceneFileError());
    return CommandResult::success();
}
