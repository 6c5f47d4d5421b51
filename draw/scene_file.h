// The ray scene file: the export of one draw for the companion ray tracer.
//
//   openSceneFile / closeSceneFile   open the file into DrawState::sceneFile
//                                    (header written) and close it again
//   setSceneFileAspect               the frame's aspect ratio, for the camera block
//   setSceneFileWarnsOnce            one warning line for a whole run
//   writeTransform / writeMaterial   the blocks shared by every primitive
//   writeCameraBlock                 emitted by OrbitCamera::applyViewingTransform
//   writeLightBlocks                 emitted by prepareFrame after the lights
//   writeSphereNest / writeBoxNest / writeConeNest / writeTrimeshNest
//                                    the export path of the primitives
//
// Every emitter does nothing while no file is open, except writeTransform and
// writeMaterial, which end the process: they must never be reached then.
#pragma once

#include <string>

// Writes the warning line to stderr on every call. The file is written to a
// temporary beside the target and only replaces it when closeSceneFile
// succeeds.
bool openSceneFile(const char* path);
// True when every byte was written and the file now stands at its path; false
// when nothing was open or any write failed (the previous file is left intact).
bool closeSceneFile();
// Why the last openSceneFile or closeSceneFile failed, for a diagnostic line.
const std::string& sceneFileError();

// The aspect ratio the camera block writes ("%g": a square frame writes
// "1"); prepareFrame sets the frame's before the camera emits its block.
// Anything not a positive finite number is taken as 1.
void setSceneFileAspect(double aspect);
// For the command line: the warning line of openSceneFile only at the first open.
void setSceneFileWarnsOnce(bool once);

void writeTransform();
void writeMaterial();

void writeCameraBlock(const float eye[3], const float lookAt[3]);
void writeLightBlocks(const float position0[4], const float diffuse0[4],
                      const float position1[4], const float diffuse1[4]);
void writeSphereNest(double radius);
void writeBoxNest(double sizeX, double sizeY, double sizeZ);
void writeConeNest(double height, double bottomRadius, double topRadius);
// A mesh's points and triangles in the nest's frame, then its material.
struct TriangleMesh;
void writeTrimeshNest(const TriangleMesh& mesh);
