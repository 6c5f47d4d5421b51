/*
 * Checks the way from captured pixels to an image file: row order, file contents, the JPEG quality
 * dialog and what a failed write leaves on disk. The files are read back with libpng and libjpeg
 * directly, so the writer is not judged by its own code. PNG is lossless and is compared pixel by
 * pixel; JPEG is judged by its quantization tables, which depend on the quality used. The dialog
 * blocks its caller, so a timer callback answers it.
 */
#include "gl_fixture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Window.H>
#include <jpeglib.h>
#include <png.h>

#include "app/jpeg_quality_dialog.h"
#include "app/main_window.h"
#include "app/modeler_application.h"
#include "commands/save_image.h"

namespace {

// A default Image, with size 0 by 0, stands for a failed read.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first, interleaved
};

// An 8-bit RGB PNG read back with libpng; empty if it is not one.
Image readPng(const std::string& path)
{
    Image image;
    png_image png;
    std::memset(&png, 0, sizeof png);
    // libpng's simplified interface wants the structure zeroed and the version set before the
    // first call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    // Look at the file's own format before the next statement replaces it with the wanted one.
    // libpng would otherwise convert a grey, alpha or 16-bit file without complaint, and the test
    // would pass on the wrong kind of file.
    bool rgb8 = (png.format & PNG_FORMAT_FLAG_COLOR) && !(png.format & PNG_FORMAT_FLAG_ALPHA) &&
                !(png.format & PNG_FORMAT_FLAG_LINEAR);
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
    if (!rgb8 || !png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(pixels);
    return image;
}

using QuantTables = std::vector<std::vector<unsigned>>;  // luminance, chrominance; natural order

// The manager has to stay the first member: libjpeg hands back a pointer to it, which jpegFailed
// casts to the whole structure.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

void jpegFailed(j_common_ptr info)
{
    // libjpeg requires that error_exit does not return; its default handler would end the test
    // process.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->escape, 1);
}

// The quantization tables stored in a JPEG file; empty if it cannot be read.
QuantTables readQuantTables(const std::string& path)
{
    QuantTables tables;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return tables;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    // A libjpeg error below jumps back here with a nonzero value and takes the else branch. Both
    // branches then meet at the clean-up.
    if (setjmp(error.escape) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        // Slot 0 holds luminance and slot 1 chrominance; a file with a single table leaves the
        // other pointer null. The values are copied because the tables belong to info, which is
        // destroyed below.
        for (int t = 0; t < 2; ++t)
            if (const JQUANT_TBL* q = info.quant_tbl_ptrs[t])
                tables.emplace_back(q->quantval, q->quantval + DCTSIZE2);
    } else {
        tables.clear();
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return tables;
}

// The tables libjpeg builds for a quality.
QuantTables tablesForQuality(int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // jpeg_set_defaults reads the input colour space, so it has to be set first. Nothing is
    // compressed; only the tables are built.
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    QuantTables tables;
    for (int t = 0; t < 2; ++t)
        tables.emplace_back(info.quant_tbl_ptrs[t]->quantval, info.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&info);
    return tables;
}

// width * height RGB bytes, bottom row first, as glReadPixels gives them.
std::vector<unsigned char> noise(int width, int height, unsigned seed)
{
    // A fixed seed gives the same picture on every run.
    std::minstd_rand random(seed);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (unsigned char& c : pixels)
        c = static_cast<unsigned char>(random() >> 7);
    return pixels;
}

std::vector<unsigned char> topDown(const std::vector<unsigned char>& bottomUp, int width, int height)
{
    std::vector<unsigned char> rows(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // Row 0 of the result is the last captured row: with height 2, rows 0 and 1 are copied from
    // rows 1 and 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&rows[y * row], &bottomUp[(height - 1 - y) * row], row);
    return rows;
}

// Answers the JPEG quality window as a person would, once it is shown:
// types `text` (unless null) and presses Ok, or closes the window. It keeps
// polling until removed, since the dialog's wait only returns on an event
// or a timeout.
struct QualityAnswer {
    const char* text;
    bool close;
    // Set at the first match, so the window is answered once although the polling goes on.
    bool answered = false;

    static void poll(void* data)
    {
        QualityAnswer* answer = static_cast<QualityAnswer*>(data);
        // Re-armed first, so that the early returns below keep the polling alive. The caller must
        // remove the timeout before the QualityAnswer goes out of scope, since data points to it.
        Fl::repeat_timeout(0.02, poll, data);
        for (Fl_Window* w = Fl::first_window(); w && !answer->answered; w = Fl::next_window(w)) {
            if (!w->label() || std::strcmp(w->label(), "Enter JPEG quality setting") != 0)
                continue;
            answer->answered = true;
            if (answer->close) {
                w->hide();
                return;
            }
            // One pass over the children: the input has to come before the button, or Ok would be
            // pressed before the text is typed.
            for (int i = 0; i < w->children(); ++i) {
                if (Fl_Int_Input* input = dynamic_cast<Fl_Int_Input*>(w->child(i)); input && answer->text)
                    input->value(answer->text);
                if (Fl_Button* ok = dynamic_cast<Fl_Button*>(w->child(i)))
                    ok->do_callback();
            }
        }
    }
};

}  // namespace

using SaveImageTest = GlTest;

TEST_F(SaveImageTest, PlanarLayoutPutsTheViewsTopRowFirst)
{
    // A 3 x 2 capture, bottom row first: red top left, blue bottom right.
    const unsigned char captured[] = {
        10, 11, 12, 20, 21, 22, 0, 0, 255,   // bottom row
        255, 0, 0, 40, 41, 42, 50, 51, 52,   // top row
    };
    unsigned char planar[18];
    // Each plane has 3 * 2 = 6 bytes, and channel c, row y from the top, column x lands at 6c + 3y
    // + x. The bottom right pixel's blue is at 12 + 3 + 2 = 17, the last byte.
    toPlanarTopDown(captured, 3, 2, planar);
    const unsigned char expected[] = {
        255, 40, 50, 10, 20, 0,   // red plane, top row first
        0, 41, 51, 11, 21, 0,     // green
        0, 42, 52, 12, 22, 255,   // blue
    };
    EXPECT_EQ(std::vector<unsigned char>(planar, planar + 18), std::vector<unsigned char>(expected, expected + 18));
}

TEST_F(SaveImageTest, PngReadsBackAsTheCapturedPicture)
{
    // A row of 7 pixels has 21 bytes, not a multiple of four, so padding slipped in between rows
    // would shift the picture.
    const int w = 7, h = 5;
    const std::vector<unsigned char> pixels = noise(w, h, 1);
    const std::string path = tempPath("noise.png");
    ASSERT_TRUE(writeImageFile(path.c_str(), pixels.data(), w, h, ".png", 95));
    Image image = readPng(path);
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    EXPECT_EQ(image.rgb, topDown(pixels, w, h));
}

TEST_F(SaveImageTest, JpegUsesTheQualityTheDialogGives)
{
    // The tables must tell the qualities apart, or the cases below would prove nothing.
    ASSERT_NE(tablesForQuality(95), tablesForQuality(100));
    ASSERT_EQ(tablesForQuality(100), QuantTables(2, std::vector<unsigned>(DCTSIZE2, 1)));
    struct Case {
        const char* typed;  // null: Ok on the proposed value
        int asked, used;
    };
    // The dialog returns the number as typed, with an empty field read as 0; the writer brings it
    // into range. Above 100 becomes 100, 0 becomes 1, and a negative number becomes 100, not 1.
    const Case cases[] = {{nullptr, 95, 95}, {"150", 150, 100}, {"-20", -20, 100},
                          {"", 0, 1},        {"0", 0, 1},       {"50", 50, 50}};
    const int w = 16, h = 16;
    const std::vector<unsigned char> pixels = noise(w, h, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "as proposed");
        QualityAnswer answer{c.typed, false};
        Fl::add_timeout(0.02, QualityAnswer::poll, &answer);
        Dialog2 dialog;
        int quality = dialog.askQuality();
        Fl::remove_timeout(QualityAnswer::poll, &answer);
        EXPECT_TRUE(dialog.done);
        EXPECT_EQ(quality, c.asked);

        const std::string path = tempPath("quality.jpg");
        ASSERT_TRUE(writeImageFile(path.c_str(), pixels.data(), w, h, ".jpg", quality));
        EXPECT_EQ(readQuantTables(path), tablesForQuality(c.used));
    }

    QualityAnswer closing{nullptr, true};
    Fl::add_timeout(0.02, QualityAnswer::poll, &closing);
    Dialog2 dialog;
    dialog.askQuality();
    Fl::remove_timeout(QualityAnswer::poll, &closing);
    EXPECT_FALSE(dialog.done) << "closing the window is no answer";
}

TEST_F(SaveImageTest, NothingToWriteOrNowhereToWriteFails)
{
    const std::vector<unsigned char> pixels = noise(4, 4, 3);
    const std::string dir = tempDir(), inDir = tempPath("x.img");
    struct Case {
        const char* path;
        int width, height;
    };
    // The first three have a usable path but no pixels. The others have pixels but a missing
    // directory, a file system that takes no new files, a directory as the target, and a device on
    // which writes fail for lack of space.
    const Case cases[] = {{inDir.c_str(), 0, 4},        {inDir.c_str(), 4, 0},     {inDir.c_str(), -1, 4},
                          {"/nonexistent/dir/x.img", 4, 4}, {"/proc/x.img", 4, 4}, {dir.c_str(), 4, 4},
                          {"/dev/full", 4, 4}};
    for (const Case& c : cases)
        for (const char* extension : {".png", ".jpg"}) {
            SCOPED_TRACE(testing::Message() << c.path << " " << c.width << "x" << c.height << " " << extension);
            std::string error;
            EXPECT_FALSE(writeImageFile(c.path, pixels.data(), c.width, c.height, extension, 95, &error));
            EXPECT_FALSE(error.empty());
        }
    EXPECT_TRUE(listDir(dir).empty());
}

TEST_F(SaveImageTest, AFailedWriteKeepsTheExistingFile)
{
    // Noise hardly compresses: the picture has 200 * 200 * 3 = 120000 bytes, and the limit is
    // 4096.
    const int w = 200, h = 200;  // noise: larger than the limit in either format
    for (const char* extension : {".png", ".jpg"}) {
        SCOPED_TRACE(extension);
        const std::string path = tempPath("kept.img");
        ASSERT_TRUE(writeImageFile(path.c_str(), noise(8, 8, 4).data(), 8, 8, extension, 95));
        const std::string good = readFile(path);
        bool written;
        {
            // The limit holds for every file the process writes, redirected test output included,
            // so it ends before the expectations report anything.
            FileSizeLimit limit(4096);
            written = writeImageFile(path.c_str(), noise(w, h, 5).data(), w, h, extension, 95);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(readFile(path), good);
        EXPECT_EQ(listDir(tempDir()), std::vector<std::string>{"kept.img"}) << "no temporary file left behind";
    }
}

TEST_F(SaveImageTest, APngOfTheViewHasItsSizeAndItsPixels)
{
    // An odd width makes rows that are not a multiple of four bytes.
    Fl_Double_Window* window = ModelerApplication::current()->mainWindow->modelWindow;
    window->size(301, 218);
    // The new size may reach the view only with later events. The wait is bounded to 20 rounds of
    // at most 0.02 seconds, and the assertion below catches a view that never followed.
    for (int i = 0; i < 20 && view()->w() != 301; ++i)
        Fl::wait(0.02);
    Fl::flush();
    ASSERT_EQ(view()->w(), 301);
    Frame frame = readFrame();
    ASSERT_EQ(frame.width, 301);
    ASSERT_EQ(frame.height, view()->h());

    const std::string path = tempPath("view.png");
    ASSERT_TRUE(writeImageFile(path.c_str(), frame.rgb.data(), frame.width, frame.height, ".png", 95));
    Image image = readPng(path);
    ASSERT_EQ(image.width, view()->w());
    ASSERT_EQ(image.height, view()->h());
    EXPECT_EQ(image.rgb, topDown(frame.rgb, frame.width, frame.height));
    // Two entirely black pictures would also have compared equal above.
    EXPECT_NE(std::count(image.rgb.begin(), image.rgb.end(), 0), static_cast<long>(image.rgb.size()))
        << "the view drew something";
}
