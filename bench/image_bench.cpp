// Save Image: the read-back of the view and the PNG and JPEG writers
// against libpng and libjpeg driven directly on the same pixels.
#include <csetjmp>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <FL/gl.h>
#include <jpeglib.h>
#include <png.h>

#include "bench/harness.h"
#include "commands/save_image.h"
#include "view/modeler_view.h"

namespace bench {
namespace {

// The floor's read-back: tightly packed, in the renderer's own layout.
void capture(std::vector<unsigned char>& block, GLenum format, int channels)
{
    int w = view().w(), h = view().h();
    // The size is the same on each pass, so only the first iteration allocates.
    block.resize(static_cast<std::size_t>(w) * h * channels);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, w);
    glReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, block.data());
    // Back to OpenGL's default pack state, so that later read-backs are not affected by this one.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// Draws the figure once and hands out the same pixels from then on. Cases call it ahead of their
// timed loop, so the drawing is not part of what they measure.
const std::vector<unsigned char>& figurePixels()
{
    static std::vector<unsigned char> block;
    if (block.empty()) {
        // The context must be current before the scene is drawn and read back.
        makeViewCurrent();
        applyScene(Scene::Figure);
        view().draw();
        block = readFramePixels(view().w(), view().h());
    }
    return block;
}

bool finish(std::FILE* f)
{
    // fflush hands the buffered bytes to the kernel and fsync waits for the disk, so the floor's
    // time includes the actual write.
    bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first in the condition so that the file is closed even when flushing failed.
    return std::fclose(f) == 0 && ok;
}

// libpng's defaults, as CImg leaves them; rows top first through pointers.
bool writePng(const char* path, const unsigned char* pixels, int w, int h)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    // With no handlers given, libpng reports an error by jumping to the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(h);
    // OpenGL's rows run bottom up and PNG's top down. With h = 3, row 0 points at offset 2 * w *
    // 3, the last row of the block; no pixels are copied.
    for (int y = 0; y < h; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(h - 1 - y) * w * 3);
    // Reached a second time, with a non-zero value, when a libpng call below fails. The row vector
    // is built before this point, so the jump does not skip its destructor, and png, info and f
    // are not changed after it, so their values still hold.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return finish(f);
}

bool writeJpeg(const char* path, const unsigned char* pixels, int w, int h, int quality)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also include a quality, so
    // the requested one is set after them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself. The row is counted from the end of the
    // block: with h = 480, scanline 0 reads row 479.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(h - 1 - cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return finish(f);
}

// Returns 0 for a file that cannot be opened, so the counter then shows no bytes.
long fileSize(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

}  // namespace

void registerImageBenchmarks()
{
    add("image/capture_rgb", [](benchmark::State& state) {
        // Called for its effect: it makes sure that the figure has been drawn before the frame is
        // read back.
        figurePixels();
        makeViewCurrent();
        std::vector<unsigned char> block;
        for (auto _ : state)
            block = readFramePixels(view().w(), view().h());
        // The size of one frame, not of all iterations, since the summary divides it by the
        // seconds per iteration to get MB/s.
        state.counters["bytes"] = static_cast<double>(block.size());
    });
    add("image_floor/capture_bgra", [](benchmark::State& state) {
        figurePixels();
        makeViewCurrent();
        std::vector<unsigned char> block;
        for (auto _ : state)
            capture(block, GL_BGRA, 4);
        state.counters["bytes"] = static_cast<double>(block.size());
    });
    pair({"Image", "capture (glReadPixels, RGB)", "image/capture_rgb", "image_floor/capture_bgra",
          "floor: the renderer's own BGRA layout"});

    struct Format {
        const char* name;
        const char* extension;
    };
    for (Format format : {Format{"png", ".png"}, Format{"jpeg", ".jpg"}}) {
        std::string program = std::string("image/") + format.name, floor = std::string("image_floor/lib") + format.name;
        // Built at registration, so the scratch directory is settled here, even if a filter later
        // leaves this case out. Program and floor write separate files in the same directory.
        std::string path = scratchDir() + "/view" + format.extension;
        add(program, [format, path](benchmark::State& state) {
            const std::vector<unsigned char>& pixels = figurePixels();
            for (auto _ : state)
                if (!writeImageFile(path.c_str(), pixels.data(), view().w(), view().h(), format.extension, 95))
                    state.SkipWithError("the image could not be written");
            state.counters["bytes"] = static_cast<double>(fileSize(path));
        });
        std::string floorPath = scratchDir() + "/floor" + format.extension;
        // The second character tells the formats apart: 'p' in ".png", 'j' in ".jpg".
        bool png = format.extension[1] == 'p';
        // Encodes the same cached pixels as the program's case, and JPEG at the same quality of
        // 95, so that the ratio compares the writers and not their input.
        add(floor, [png, floorPath](benchmark::State& state) {
            const std::vector<unsigned char>& pixels = figurePixels();
            int w = view().w(), h = view().h();
            for (auto _ : state) {
                bool ok = png ? writePng(floorPath.c_str(), pixels.data(), w, h)
                              : writeJpeg(floorPath.c_str(), pixels.data(), w, h, 95);
                if (!ok)
                    state.SkipWithError("the floor could not write its image");
            }
            state.counters["bytes"] = static_cast<double>(fileSize(floorPath));
        });
        pair({"Image", std::string("Save Image, ") + (png ? "PNG" : "JPEG quality 95"), program, floor,
              std::string("floor: lib") + format.name + " directly, + fsync"});
    }
}

}  // namespace bench
