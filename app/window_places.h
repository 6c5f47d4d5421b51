// Where the three windows were and how large, kept between runs in
// $XDG_STATE_HOME/talven-modeler/window-places, beside the sessions.
//
//   WindowPlaces         each window's place, or none (never kept, or its
//                        line damaged)
//   readWindowPlaces(dir)    the kept places; a line that is not a window's
//                        name with four whole numbers, or a size that no
//                        window has, is ignored and said once on stderr
//   writeWindowPlaces(dir, places)  through the safe save; false with cause
//   insideArea(place, area)  the place moved and shrunk into the area (a
//                        screen's work area): a window always opens on it
#pragma once

#include <optional>
#include <string>

struct WindowPlace {
    int x = 0, y = 0, w = 0, h = 0;

    bool operator==(const WindowPlace& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

struct WindowPlaces {
    std::optional<WindowPlace> panel, model, timeline;
};

// No window is kept smaller than this or larger than kMaxWindowSide.
constexpr int kMinWindowSide = 40, kMaxWindowSide = 100000;

WindowPlaces readWindowPlaces(const std::string& directory);
bool writeWindowPlaces(const std::string& directory, const WindowPlaces& places, std::string* cause);
WindowPlace insideArea(WindowPlace place, const WindowPlace& area);
