#include "commands/save_image.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <CImg.h>

#include "app/main_window.h"
#include "draw/output_file.h"
#include "view/modeler_view.h"

void toPlanarTopDown(const unsigned char* pixels, int width, int height, unsigned char* planar)
{
    const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(height - 1 - y) * width * 3;
        std::size_t out = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x, ++out) {
            planar[out] = row[3 * x];
            planar[out + plane] = row[3 * x + 1];
            planar[out + 2 * plane] = row[3 * x + 2];
        }
    }
}

bool writeImageFile(const char* path, const unsigned char* pixels, int width, int height,
                    const char* extension, int quality, std::string* error)
{
    auto failWith = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    bool jpeg = extension && std::strcmp(extension, ".jpg") == 0;
    bool png = extension && std::strcmp(extension, ".png") == 0;
    if (!jpeg && !png)
        return true;
    if (!pixels || width <= 0 || height <= 0)
        return failWith("the view has no pixels to save");

    std::vector<unsigned char> planar(static_cast<std::size_t>(width) * height * 3);
    toPlanarTopDown(pixels, width, height, planar.data());
    cimg_library::CImg<unsigned char> image(planar.data(), width, height, 1, 3, true);

    // Encode in memory: a memory stream cannot meet a full disk, so libjpeg's
    // error handler, which would end the process, is never reached by one.
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    if (!memory)
        return failWith(std::string("out of memory: ") + std::strerror(errno));
    bool encoded = true;
    std::string why;
    try {
        if (jpeg)
            image.save_jpeg(memory, static_cast<unsigned int>(quality));  // CImg caps at 100
        else
            image.save_png(memory);
    } catch (const cimg_library::CImgException& e) {
        encoded = false;
        why = e.what();
    }
    bool closed = std::fclose(memory) == 0;
    if (!encoded || !closed) {
        std::free(bytes);
        return failWith(encoded ? "cannot encode the image" : why);
    }

    OutputFile out;
    bool ok = out.open(path);
    if (ok && std::fwrite(bytes, 1, size, out.stream()) != size)
        ok = false;
    std::free(bytes);
    if (!ok || !out.commit()) {
        std::string text = out.errorText().empty() ? std::string("cannot write ") + path : out.errorText();
        out.abandon();
        return failWith(text);
    }
    return true;
}

Dialog2::Dialog2() : Fl_Group(0, 0, 0, 0)
{
    end();  // later widgets must not land in the dialog
}

Dialog2::~Dialog2() = default;

void Dialog2::onOk(Fl_Widget*, void* data)
{
    static_cast<Dialog2*>(data)->done = true;
}

int Dialog2::askQuality()
{
    done = false;
    Fl_Group* previous = Fl_Group::current();
    Fl_Group::current(nullptr);
    Fl_Window window(200, 100, "Enter JPEG quality setting");
    Fl_Text_Display prompt(100, 20, 0, 0, "Enter JPEG quality setting");
    Fl_Int_Input input(85, 30, 30, 20);
    input.value("95");
    Fl_Button ok(75, 60, 50, 20, "Ok");
    ok.callback(onOk, this);
    window.end();
    Fl_Group::current(previous);
    window.show();

    // Not modal: other windows keep working. Closing the window by its title
    // bar hides it, which ends the wait without an answer.
    while (!done && window.shown())
        Fl::wait();

    errno = 0;
    long q = std::strtol(input.value(), nullptr, 10);  // leading digits; 0 when none
    if (q > INT_MAX)
        q = INT_MAX;
    if (q < INT_MIN)
        q = INT_MIN;
    return static_cast<int>(q);
}

void MainWindow::saveImage()
{
    std::string name = chooseFile(Fl_Native_File_Chooser::BROWSE_SAVE_FILE,
                                  "PNG Image File (*.png)\t*.png\nJPEG Image File (*.jpg)\t*.jpg",
                                  "Save Image");
    if (name.empty())
        return;
    int filter = chooser->filter_value();

    int w = view->w(), h = view->h();
    modelWindow->show();
    if (!view->shown())
        view->show();
    if (!view->shown() || w <= 0 || h <= 0) {
        showAlert("Save failed!", "the view has no pixels to save");
        return;
    }
    view->make_current();
    view->draw();

    std::vector<unsigned char> block(static_cast<std::size_t>(w) * h * 3);
    GLint alignment = 4, rowLength = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, w);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, block.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);

    const char* extension = ".jpg";
    int quality = 95;
    if (filter == 1) {
        Dialog2 dialog;
        quality = dialog.askQuality();
        if (!dialog.done)
            return;  // the quality window was closed: no answer, no file
    } else if (filter == 0) {
        extension = ".png";
    }

    std::string error;
    if (!writeImageFile(name.c_str(), block.data(), w, h, extension, quality, &error)) {
        showAlert("Save failed!", error);
    }
}
