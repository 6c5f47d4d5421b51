/*
 * Plays the source side of a drag and drop over an X connection of its own, so a test can hand
 * files to a window without a file manager. dropUris takes the selection, then sends its client
 * messages in a fixed order, each step waiting on the answer to the one before. The waiting is
 * done in serveUntil, which also answers requests for the URI text, because the target may ask for
 * it before it sends the message awaited. The atoms are looked up once per connection and passed
 * down.
 */
#include "xdnd_source.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "x_driver.h"

namespace e2e {

namespace {

// With False as the last argument XInternAtom creates a name the server does not know yet, so a
// missing atom is no special case here.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
    explicit Atoms(Display* d)
    {
        aware = XInternAtom(d, "XdndAware", False);
        enter = XInternAtom(d, "XdndEnter", False);
        position = XInternAtom(d, "XdndPosition", False);
        status = XInternAtom(d, "XdndStatus", False);
        drop = XInternAtom(d, "XdndDrop", False);
        finished = XInternAtom(d, "XdndFinished", False);
        selection = XInternAtom(d, "XdndSelection", False);
        actionCopy = XInternAtom(d, "XdndActionCopy", False);
        uriList = XInternAtom(d, "text/uri-list", False);
    }
};

void sendMessage(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = to;
    e.xclient.message_type = type;
    // Format 32 makes Xlib read the data as longs, even where a long has 64 bits; 32 bits of each
    // travel.
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    // An empty event mask sends the event to the client that created the window, whatever events
    // it has selected.
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

// Serves the selection and waits for a client message of type want; false
// on timeout. *message gets it.
bool serveUntil(Display* d, const Atoms& a, const std::string& data, Atom want, double seconds,
                XClientMessageEvent* message)
{
    auto end = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds * timeScale()));
    while (std::chrono::steady_clock::now() < end) {
        // Empties the queue before sleeping, so a burst of requests is answered without 5 ms
        // between them.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionRequest) {
                XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = d;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                // None tells the requestor that the conversion was refused; it stands unless the
                // text is stored below.
                reply.xselection.property = None;
                if (r.target == a.uriList && r.property != None) {
                    XChangeProperty(d, r.requestor, r.property, a.uriList, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                    reply.xselection.property = r.property;
                }
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            } else if (e.type == ClientMessage && e.xclient.message_type == want) {
                *message = e.xclient;
                return true;
            }
        }
        sleepSeconds(0.005);
    }
    return false;
}

}  // namespace

bool dropUris(const std::string& displayName, Window target, int x, int y, const std::string& uris)
{
    Display* d = XOpenDisplay(displayName.c_str());
    if (!d)
        return false;
    Atoms a(d);
    Window root = DefaultRootWindow(d);
    Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, a.selection, source, CurrentTime);

    // The version the target speaks, from its XdndAware property.
    long version = 5;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* prop = nullptr;
    bool aware = XGetWindowProperty(d, target, a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &prop) ==
                     Success &&
                 count == 1;
    // A property of format 32 comes back as an array of long. A target that speaks 4 gives min(5,
    // 4) = 4.
    if (aware)
        version = std::min<long>(version, *reinterpret_cast<long*>(prop));
    // Xlib can allocate the buffer even when it holds no items, so it is freed whether or not the
    // target is aware.
    if (prop)
        XFree(prop);

    int rootX = 0, rootY = 0;
    Window child;
    // XdndPosition carries root coordinates, while x and y are relative to the target.
    XTranslateCoordinates(d, target, root, x, y, &rootX, &rootY, &child);
    bool ok = false;
    XClientMessageEvent reply{};
    if (aware) {
        // The version sits in the top byte: 5 << 24 is 0x05000000. Bit 0 stays clear, which says
        // that the types are listed in the message itself.
        sendMessage(d, target, a.enter, static_cast<long>(source), version << 24, static_cast<long>(a.uriList), 0, 0);
        // The target may answer a first position before it knows where the
        // pointer is: ask again until it accepts.
        for (int tries = 0; tries < 20 && !ok; ++tries) {
            sendMessage(d, target, a.position, static_cast<long>(source), 0, (rootX << 16) | rootY, CurrentTime,
                        static_cast<long>(a.actionCopy));
            // Bit 0 of the second long is the target's consent. A refusal or a silence of 2
            // seconds (scaled) leads to the next try.
            ok = serveUntil(d, a, uris, a.status, 2, &reply) && (reply.data.l[1] & 1);
        }
        if (ok) {
            sendMessage(d, target, a.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            ok = serveUntil(d, a, uris, a.finished, 10, &reply);
        }
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return ok;
}

std::string fileUri(const std::string& path)
{
    std::string out = "file://";
    // The unsigned type keeps bytes above 127 valid for isalnum: a UTF-8 é becomes %C3%A9, a space
    // %20.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c))
            out += static_cast<char>(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace e2e
