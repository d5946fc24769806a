#pragma once
// What the X server holds for a window ("0x..." ids, as the mapped log gives
// them), read over a connection of its own; Xlib stays out of the tests' headers.
#include <string>
#include <vector>

namespace xwindow {

// the window WM_TRANSIENT_FOR names, "" when none
std::string TransientFor(const std::string& xid);
// the names of the atoms an atom-list property holds (_NET_WM_WINDOW_TYPE, _NET_WM_STATE)
std::vector<std::string> AtomNames(const std::string& xid, const char* property);
// the colour at x,y of the window as 0xRRGGBB, -1 when it cannot be read
long PixelAt(const std::string& xid, int x, int y);

}  // namespace xwindow
