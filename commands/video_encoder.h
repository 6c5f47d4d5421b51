// Video files made of the frames of a run, through FFmpeg's libraries.
//
//   VideoKind               MP4 (H.264, yuv420p), WebM (VP9) or GIF
//   videoKindOf(ext)        the kind of ".mp4", ".webm" or ".gif"
//   VideoEncoder            open(path, settings), then every frame in order
//                           (for each of passes()), then finish(): the file
//                           appears whole under its name through the safe save
//                           (draw/output_file.h), or not at all
//
// A GIF takes two passes over the same frames: the first makes one palette
// for the whole video (palettegen), the second writes the frames with it
// (paletteuse), so no frame is held meanwhile. Its delays are hundredths of a
// second spread so that the whole length is right within one hundredth, and
// never under 2 (players stretch a shorter one): above 50 frames a second
// frames are dropped to 50 a second, and note() says so.
// H.264's yuv420p needs an even width and height: an odd side is padded on
// the right or bottom with the background's colour, and note() says so.
#pragma once

#include <memory>
#include <string>

enum class VideoKind { Mp4, WebM, Gif };

// Null for an extension that is not a video's (lower case, with its dot).
const VideoKind* videoKindOf(const char* extension);

struct VideoSettings {
    VideoKind kind = VideoKind::Mp4;
    int width = 0, height = 0;
    double fps = 24;
    int crf = -1;  // constant quality; below 0, the kind's default
};

// Passes over every frame: 2 for a GIF, else 1.
int videoPasses(VideoKind kind);

// The constant quality a kind gets when none is given: 18 for H.264, 31 for VP9.
int defaultCrf(VideoKind kind);

// What open() takes: a frame rate above 0 and at most 1000 frames a second (a
// GIF's delays are hundredths of a second: at most 100) and a CRF of 0 to 51
// (VP9: 63).
bool videoSettingsFit(const VideoSettings& settings, std::string* why);

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The encoder's threads are its own and never depend on how many
    // processes draw the frames: the same frames give the same bytes.
    bool open(const char* path, const VideoSettings& settings, std::string* error);
    int passes() const { return state ? videoPasses(kindOpen) : 1; }
    // A line for the user when the picture was changed to fit the codec
    // (an odd MP4 padded, a fast GIF's frames dropped), else empty.
    const std::string& note() const { return noteText; }

    // rgb: width * height bytes of RGB, bottom row first (as glReadPixels
    // gives them). Passes follow one another, each with every frame in order.
    bool addFrame(int pass, const unsigned char* rgb, std::string* error);
    // Ends the last pass and commits the file.
    bool finish(std::string* error);
    // Drops the file; the old one, if any, stays as it was.
    void abandon();

    struct State;

private:
    std::unique_ptr<State> state;
    VideoKind kindOpen = VideoKind::Mp4;
    std::string noteText;
};
