// Save Raytracer File: one frame of the model drawn with the scene file
// open writes the whole scene.
//
//   writeSceneFile(path, camera, width, height)
//       draws drawModelFrame in the current GL context, which must hold its
//       lasting state (setLastingGlState); the file replaces path only when
//       every byte was written. "Error opening file." when it cannot be
//       opened, "Save failed!" when it cannot be completed.
#pragma once

#include "commands/command_result.h"

class OrbitCamera;

CommandResult writeSceneFile(const char* path, OrbitCamera& camera, int width, int height);
