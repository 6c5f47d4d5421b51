// Save Image: a PNG or JPEG of the frame just drawn.
//
//   readFramePixels(w, h)   the current context's frame as RGB bytes
//   readFrameInto(...)      its colour or depth straight into a buffer, top row first
//   saveImageFile(...)      readFramePixels, then writeImageFile
//   writeImageFile(...)     flips the captured rows into CImg's planar layout
//                           and writes PNG or JPEG; the bytes are encoded in
//                           memory and replace the file only when all written
//
// The JPEG quality question is the window's (app/jpeg_quality_dialog.h).
#pragma once

#include <string>
#include <vector>

#include "commands/command_result.h"

// width * height RGB bytes, bottom row first, of the current GL context's
// frame: its back buffer, or the colour attachment of the bound framebuffer
// object. The pack state is left as it was. Empty for a size of no pixels.
std::vector<unsigned char> readFramePixels(int width, int height);

// The current context's frame read once into rows top first (an image
// array's order): width * height RGB bytes, or width * height depths as the
// depth buffer holds them (0 near, 1 far). The pack state is left as it was.
void readFrameInto(int width, int height, unsigned char* rgb);
void readFrameInto(int width, int height, float* depth);

// extension: ".png" or ".jpg". "Save failed!" with the cause when nothing
// could be written.
CommandResult saveImageFile(const char* path, int width, int height, const char* extension, int quality);

// pixels: width * height RGB bytes, bottom row first (as glReadPixels gives
// them). extension: ".png" or ".jpg"; anything else writes nothing and
// succeeds. False when nothing could be written; error names the cause.
bool writeImageFile(const char* path, const unsigned char* pixels, int width, int height,
                    const char* extension, int quality, std::string* error = nullptr);

// The planar, top-row-first layout CImg stores: all red, then green, then blue.
void toPlanarTopDown(const unsigned char* pixels, int width, int height, unsigned char* planar);
