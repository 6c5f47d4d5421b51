// Reading a robot from a URDF file with Debian's liburdfdom, and its meshes
// with assimp, strictly: bad input is refused whole with one line naming the
// file, and nothing is shown.
//
//   readRobotModel(path, options, cause, notes)
//                          the model, or null with the cause. Refused: a
//                          file that is not a regular file or is over 64 MB,
//                          one that declares XML entities or nests elements
//                          deeper than kMaxXmlDepth, what the parser refuses
//                          (not URDF, a joint naming no link, two roots), a
//                          cycle of joints, a number that is not finite, a
//                          zero axis, lower above upper, a mimic of no
//                          moving joint or in a cycle, meshes over
//                          kMaxModelTriangles in all. Noted (the model still
//                          opens): a mesh that does not resolve or cannot be
//                          read, a texture, a floating or planar joint held
//   resolveModelUri(uri, urdfPath, options, resolved, why)
//                          package://NAME/... through --package-path, then a
//                          folder up from the URDF holding a package.xml
//                          named NAME or itself named NAME, then
//                          ROS_PACKAGE_PATH; file:// and relative paths from
//                          the URDF's folder
//   readMeshFile(path, mesh, cause, limit, tooMany)
//                          a regular file's triangles through assimp, with
//                          the file's own units; refused past limit
//                          triangles (tooMany then set)
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "draw/tessellation.h"
#include "model/model.h"

constexpr std::size_t kMaxUrdfBytes = 64u << 20;
constexpr std::size_t kMaxModelTriangles = 20000000;
constexpr int kMaxXmlDepth = 100;

std::shared_ptr<const Model> readRobotModel(const std::string& path, const ModelLoadOptions& options,
                                            std::string* cause, std::vector<std::string>* notes);

bool resolveModelUri(const std::string& uri, const std::string& urdfPath, const ModelLoadOptions& options,
                     std::string* resolved, std::string* why);

bool readMeshFile(const std::string& path, TriangleMesh* mesh, std::string* cause,
                  std::size_t limit = kMaxModelTriangles, bool* tooMany = nullptr);
