#include "tests/e2e/ui_window/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace xwindow {
namespace {

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

Window Id(const std::string& xid) { return static_cast<Window>(std::strtoul(xid.c_str(), nullptr, 0)); }

// no error box on stderr for a window that went meanwhile
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string TransientFor(const std::string& xid)
{
    Connection c;
    if (!c.display)
        return "";
    XSetErrorHandler(IgnoreErrors);
    Window owner = 0;
    if (!XGetTransientForHint(c.display, Id(xid), &owner) || !owner)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(owner));
    return text;
}

std::vector<std::string> AtomNames(const std::string& xid, const char* property)
{
    std::vector<std::string> names;
    Connection c;
    if (!c.display)
        return names;
    XSetErrorHandler(IgnoreErrors);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.display, Id(xid), XInternAtom(c.display, property, False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success || !data)
        return names;
    if (type == XA_ATOM && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(c.display, reinterpret_cast<Atom*>(data)[i])) {
                names.emplace_back(name);
                XFree(name);
            }
    XFree(data);
    return names;
}

long PixelAt(const std::string& xid, int x, int y)
{
    Connection c;
    if (!c.display)
        return -1;
    XSetErrorHandler(IgnoreErrors);
    XImage* image = XGetImage(c.display, Id(xid), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // a 24-bit true-colour screen, as the pass runs
    return static_cast<long>(pixel & 0xFFFFFF);
}

}  // namespace xwindow
