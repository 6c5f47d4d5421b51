// The source side of an XDND drop, as a file manager does it, for the
// end-to-end tests: a window of its own owns the XdndSelection and serves
// it as text/uri-list; the target gets XdndEnter, XdndPosition (until it
// answers XdndStatus) and XdndDrop, then fetches the text and ends with
// XdndFinished.
//
//   dropUris(display, target, x, y, uris)   drops uris (one a line) at the
//                        target's window-relative point; true once the target
//                        accepted the drop and said XdndFinished
#pragma once

#include <string>

#include <X11/Xlib.h>

namespace e2e {

bool dropUris(const std::string& display, Window target, int x, int y, const std::string& uris);

// "file://" and the path with what a URI cannot hold percent-escaped.
std::string fileUri(const std::string& path);

}  // namespace e2e
