/*
 * Reads the current GL frame back into memory and writes it out as a JPEG or PNG. A save runs from
 * the bottom-first interleaved rows of readFramePixels through toPlanarTopDown to an encoder in
 * memory, and just the finished bytes go to the OutputFile. The readFrameInto overloads skip the
 * encoding and fill the caller's buffer top row first. Both ways of reading share FrameRead for
 * the pack state, and need a current GL context whose frame has not yet been swapped away.
 */
#include "commands/save_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <FL/gl.h>

#include <CImg.h>

#include "draw/output_file.h"

// Flips the rows and splits RGB triples into three planes, the layout CImg uses. In a 2 by 2 image
// the top left pixel is read from byte 6, and its components go to planar[0], [4] and [8]. planar
// holds width * height * 3 bytes and must not overlap pixels.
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
    // The match is exact and case-sensitive. Any other extension, null included, returns true with
    // no file written and the path untouched.
    if (!jpeg && !png)
        return true;
    if (!pixels || width <= 0 || height <= 0)
        return failWith("the view has no pixels to save");

    std::vector<unsigned char> planar(static_cast<std::size_t>(width) * height * 3);
    toPlanarTopDown(pixels, width, height, planar.data());
    // The final true makes the image share planar's memory instead of copying it, so planar must
    // outlive image.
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
    // bytes and size are only settled once the stream is closed, so this comes before either is
    // used. The buffer is malloc'ed and ours to free on every path, a failed encoding too.
    bool closed = std::fclose(memory) == 0;
    if (!encoded || !closed) {
        std::free(bytes);
        return failWith(encoded ? "cannot encode the image" : why);
    }

    OutputFile out;
    // A failed write is reported by the commit, with its cause.
    bool ok = out.open(path);
    if (ok) {
        out.write(bytes, size);
        ok = out.commit();
    }
    std::free(bytes);
    if (!ok)
        return failWith(out.errorText().empty() ? std::string("cannot write ") + path : out.errorText());
    return true;
}

namespace {

// While alive, reads come from the frame's buffer as tightly packed rows of
// width pixels; the pack state is put back at its end.
class FrameRead {
public:
    explicit FrameRead(int width)
    {
        GLint framebuffer = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
        // A framebuffer object has no back buffer: its frame is in the colour attachment.
        glReadBuffer(framebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK);
        // Rows must have no padding: at width 5 an RGB row is 15 bytes, and an alignment of 4
        // would step 16 and run past a buffer sized width * height * 3.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, width);
    }
    ~FrameRead()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    }
    FrameRead(const FrameRead&) = delete;
    FrameRead& operator=(const FrameRead&) = delete;

private:
    GLint alignment = 4, rowLength = 0;
};

}  // namespace

// Bottom row first, as GL delivers it and toPlanarTopDown expects; empty when either dimension is
// not positive.
std::vector<unsigned char> readFramePixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    std::vector<unsigned char> block(static_cast<std::size_t>(width) * height * 3);
    FrameRead read(width);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, block.data());
    return block;
}

namespace {

// GL gives rows bottom first: Mesa's pack inversion hands them over top
// first in the same read, else the rows are swapped in place afterwards.
void readRowsTopDown(int width, int height, GLenum format, GLenum type, std::size_t rowBytes, void* into)
{
    if (width <= 0 || height <= 0)
        return;
    constexpr GLenum packInvert = 0x8758;  // GL_PACK_INVERT_MESA
    // Asked once, at the first read, and kept for the process; a null list selects the swapping
    // path.
    static const bool canInvert = [] {
        const char* e = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));  // a compatibility context's list
        return e && std::strstr(e, "GL_MESA_pack_invert") != nullptr;
    }();
    FrameRead read(width);
    if (canInvert)
        glPixelStorei(packInvert, GL_TRUE);
    glReadPixels(0, 0, width, height, format, type, into);
    if (canInvert) {
        // FrameRead does not restore this setting; left on, it would turn later readFramePixels
        // results upside down.
        glPixelStorei(packInvert, GL_FALSE);
    } else {
        unsigned char* rows = static_cast<unsigned char*>(into);
        std::vector<unsigned char> spare(rowBytes);
        // With height 5 this swaps rows 0 and 4, then 1 and 3, and leaves row 2 alone.
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            unsigned char* a = rows + static_cast<std::size_t>(top) * rowBytes;
            unsigned char* b = rows + static_cast<std::size_t>(bottom) * rowBytes;
            std::memcpy(spare.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, spare.data(), rowBytes);
        }
    }
}

}  // namespace

void readFrameInto(int width, int height, unsigned char* rgb)
{
    readRowsTopDown(width, height, GL_RGB, GL_UNSIGNED_BYTE, static_cast<std::size_t>(width) * 3, rgb);
}

// One float per pixel, so depth needs room for width * height of them.
void readFrameInto(int width, int height, float* depth)
{
    readRowsTopDown(width, height, GL_DEPTH_COMPONENT, GL_FLOAT, static_cast<std::size_t>(width) * sizeof(float),
                    depth);
}

CommandResult saveImageFile(const char* path, int width, int height, const char* extension, int quality)
{
    std::vector<unsigned char> pixels = readFramePixels(width, height);
    std::string error;
    // An empty read is passed as null, which writeImageFile reports as a view without pixels.
    // quality matters only for JPEG.
    if (!writeImageFile(path, pixels.empty() ? nullptr : pixels.data(), width, height, extension, quality, &error))
        return CommandResult::failure("Save failed!", error);
    return CommandResult::success();
}
