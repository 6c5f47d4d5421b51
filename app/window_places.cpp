/*
 * Turns the windows' places into a small text file and back, and fits a place to a screen area.
 * The file is a header line, then one line per kept place. Reading checks the header before any
 * line, then takes each line by itself, so a damaged one costs only its own window's place.
 * Nothing is held between calls.
 */
#include "app/window_places.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "app/state_files.h"

namespace {

// Compared exactly when read: changing this text makes files already written be refused whole.
const char* kHeader = "talven-modeler windows 1";
constexpr std::size_t kPlacesLimit = 4096;

std::string fileIn(const std::string& directory) { return directory + "/window-places"; }

// A whole number in the file's range, the whole token.
bool parseInt(const std::string& token, int* value)
{
    // Seven characters hold the longest value in range, "-100000", and keep strtol far from
    // overflow.
    if (token.empty() || token.size() > 7)
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(token.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < -kMaxWindowSide || v > kMaxWindowSide)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// "NAME X Y W H" into place; false for anything else.
bool parseLine(const std::string& line, std::string* name, WindowPlace* place)
{
    // The sixth slot exists to catch a surplus token: "panel 1 2 300 200 9" gives n = 6 and is
    // refused.
    std::string tokens[6];
    std::size_t n = 0, at = 0;
    while (at < line.size() && n < 6) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        tokens[n++] = line.substr(at, end - at);
        at = end + 1;
    }
    if (n != 5 || at < line.size())
        return false;
    *name = tokens[0];
    // A failure may leave place partly filled, so the caller uses it only on true.
    return parseInt(tokens[1], &place->x) && parseInt(tokens[2], &place->y) && parseInt(tokens[3], &place->w) &&
           parseInt(tokens[4], &place->h) && place->w >= kMinWindowSide && place->h >= kMinWindowSide;
}

std::string lineOf(const char* name, const std::optional<WindowPlace>& p)
{
    if (!p)
        return "";
    return std::string(name) + " " + std::to_string(p->x) + " " + std::to_string(p->y) + " " + std::to_string(p->w) +
           " " + std::to_string(p->h) + "\n";
}

}  // namespace

WindowPlaces readWindowPlaces(const std::string& directory)
{
    WindowPlaces places;
    // With no directory, fileIn() would name a file in the root directory.
    if (directory.empty())
        return places;
    const std::string path = fileIn(directory);
    std::string text, cause;
    switch (readSmallFile(path, kPlacesLimit, &text, &cause)) {
    case SmallFileRead::Missing: return places;
    case SmallFileRead::Failed: reportLine(path + ": " + cause + "; the windows open where they first do"); return places;
    case SmallFileRead::Read: break;
    }
    if (text.compare(0, std::string(kHeader).size() + 1, std::string(kHeader) + "\n") != 0) {
        reportLine(path + ": not a file of window places; the windows open where they first do");
        return places;
    }
    bool ignored = false;
    std::size_t at = std::string(kHeader).size() + 1;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without its newline still counts.
        if (end == std::string::npos)
            end = text.size();
        std::string name;
        WindowPlace p;
        const bool read = parseLine(text.substr(at, end - at), &name, &p);
        at = end + 1;
        // When a name comes twice, the later line wins.
        if (read && name == "panel")
            places.panel = p;
        else if (read && name == "model")
            places.model = p;
        else if (read && name == "timeline")
            places.timeline = p;
        else
            ignored = true;
    }
    if (ignored)
        reportLine(path + ": a line that is no window's place is ignored");
    return places;
}

bool writeWindowPlaces(const std::string& directory, const WindowPlaces& places, std::string* cause)
{
    // A window without a place adds no line, which reads back as none.
    const std::string text = std::string(kHeader) + "\n" + lineOf("panel", places.panel) +
                             lineOf("model", places.model) + lineOf("timeline", places.timeline);
    return writeSmallFile(fileIn(directory), text, cause);
}

WindowPlace insideArea(WindowPlace p, const WindowPlace& area)
{
    // Size goes first, since the position depends on it: in an area 1920 wide at 0, x 1800 with w
    // 400 becomes 1520.
    p.w = std::max(1, std::min(p.w, area.w));
    p.h = std::max(1, std::min(p.h, area.h));
    // The outer max lets the left edge win.
    p.x = std::max(area.x, std::min(p.x, area.x + area.w - p.w));
    p.y = std::max(area.y, std::min(p.y, area.y + area.h - p.h));
    return p;
}
