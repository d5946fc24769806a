// A sysfs tree whose attribute files say what the input says: the fields,
// NUL-separated, are the device's idVendor, idProduct and devnum, the
// interface's bInterfaceNumber, bInterfaceClass and interface string, the
// tty's uevent and the SCSI type of a block device beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/portlib/portlib_internal.h"
#include "tests/fuzz/private_folder.h"

namespace kp = kestle_portlib;

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The tree, made once: the files are rewritten for every input.
const std::string& Tree()
{
    static const std::string root = [] {
        const std::string r = MakePrivateFolder("fuzz_sysfs");
        const std::string device = r + "/devices/usb1/1-1";
        const std::string interface = device + "/1-1:1.0";
        for (const std::string& dir :
             {r + "/devices", r + "/devices/usb1", device, interface, interface + "/ttyUSB0",
              interface + "/host0", interface + "/host0/0:0:0:0", interface + "/host0/0:0:0:0/block",
              interface + "/host0/0:0:0:0/block/sr0", r + "/class", r + "/class/tty", r + "/class/block"})
            ::mkdir(dir.c_str(), 0700);
        ::symlink((interface + "/ttyUSB0").c_str(), (r + "/class/tty/ttyUSB0").c_str());
        ::symlink((interface + "/host0/0:0:0:0/block/sr0").c_str(), (r + "/class/block/sr0").c_str());
        return r;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    std::vector<std::string> fields(8);
    size_t field = 0;
    for (size_t i = 0; i < size && field < fields.size(); ++i) {
        if (data[i] == 0)
            ++field;
        else
            fields[field] += static_cast<char>(data[i]);
    }
    const std::string device = Tree() + "/devices/usb1/1-1";
    const std::string interface = device + "/1-1:1.0";
    Write(device + "/idVendor", fields[0]);
    Write(device + "/idProduct", fields[1]);
    Write(device + "/devnum", fields[2]);
    Write(interface + "/bInterfaceNumber", fields[3]);
    Write(interface + "/bInterfaceClass", fields[4]);
    Write(interface + "/interface", fields[5]);
    Write(interface + "/ttyUSB0/uevent", fields[6]);
    Write(interface + "/host0/0:0:0:0/type", fields[7]);
    for (const std::string& entry : kp::ListSysfs(Tree())) {
        if (entry.empty())
            __builtin_trap();
    }
    return 0;
}
