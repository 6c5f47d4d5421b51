// three.js's GLTFLoader and AnimationMixer (tools/three, installed into the
// build) run under node on an exported file: a real glTF client's view of it.
//
//   threeClientMissing()     why it cannot run ("" when it can)
//   threeWorld(path, time)   every named object's world matrix as three.js
//                            places it: the file as loaded (time < 0), or
//                            with its first animation played once, held at
//                            its end, and set to time seconds
#pragma once

#include <array>
#include <map>
#include <string>

#include "support/gltf_validator.h"

struct ThreeWorld {
    int status = -1;     // the client's exit status; -1: it could not run
    std::string report;  // its standard error, or what could not be read
    // Object name as three.js keeps it (spaces as '_') -> column-major world matrix.
    std::map<std::string, std::array<double, 16>> objects;
};

std::string threeClientMissing();
ThreeWorld threeWorld(const std::string& path, double time = -1);
