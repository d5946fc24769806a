// A role table file as a packager or user wrote it, then the listing that
// follows its rows for a modem of a few ports (nothing is probed).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/portlib/portlib_internal.h"

namespace kp = kestle_portlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const std::vector<kp::RoleRow> rows = kp::ParseRoleTable(std::string(reinterpret_cast<const char*>(data), size));
    for (const kp::RoleRow& row : rows) {
        if (row.vendor > 0xFFFF || row.product > 0xFFFF || row.number > 0xFF)
            __builtin_trap();
    }
    std::vector<kp::UsbPort> ports;
    for (int i = 0; i < 3; ++i) {
        kp::UsbPort port;
        port.name = "ttyUSB" + std::to_string(i);
        port.device = "/usb/1-1";
        port.vendor = rows.empty() ? 0x2031 : rows.front().vendor;
        port.product = rows.empty() || rows.front().product < 0 ? 0x0125 : static_cast<unsigned>(rows.front().product);
        port.number = i;
        ports.push_back(port);
    }
    kp::BuildListing(ports, rows, nullptr);
    return 0;
}
