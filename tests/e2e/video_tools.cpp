/*
 * Captures the whole standard output of a shell command, then uses that twice: ffprobe's text is
 * split into a map, while ffmpeg's raw RGB bytes are handed on unparsed.
 */
#include "video_tools.h"

#include <cstdio>

#include "e2e_support.h"

namespace e2e {

std::string toolOutput(const std::string& command)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buffer[65536];
    std::size_t n;
    // Appending by length keeps zero bytes, which raw frames are full of.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::map<std::string, std::string> probe(const std::string& path)
{
    std::map<std::string, std::string> fields;
    std::string text = toolOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt "
                                  "-of default=noprint_wrappers=1 '" + path + "'");
    for (const std::string& line : lines(text)) {
        std::size_t equals = line.find('=');
        // Splits at the first '=', so "width=640" gives "width" and "640"; a line without one is
        // skipped.
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::string decodedFrames(const std::string& path)
{
    return toolOutput("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
}

}  // namespace e2e
