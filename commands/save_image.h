// File > Save Image: a PNG or JPEG of exactly what the view shows.
//
//   writeImageFile(...)   flips the captured rows into CImg's planar layout
//                         and writes PNG or JPEG; the bytes are encoded in
//                         memory and replace the file only when all written
//   Dialog2               the "Enter JPEG quality setting" question
#pragma once

#include <string>

#include <FL/Fl_Group.H>

class Fl_Widget;

// pixels: width * height RGB bytes, bottom row first (as glReadPixels gives
// them). extension: ".png" or ".jpg"; anything else writes nothing and
// succeeds. False when nothing could be written; error names the cause.
bool writeImageFile(const char* path, const unsigned char* pixels, int width, int height,
                    const char* extension, int quality, std::string* error = nullptr);

// The planar, top-row-first layout CImg stores: all red, then green, then blue.
void toPlanarTopDown(const unsigned char* pixels, int width, int height, unsigned char* planar);

class Dialog2 : public Fl_Group {
public:
    Dialog2();
    ~Dialog2() override;

    // Shows the quality window and waits for Ok; returns the entered quality.
    // Closing the window without Ok leaves done false: the caller cancels.
    int askQuality();
    static void onOk(Fl_Widget* widget, void* data);

    bool done = false;
};
