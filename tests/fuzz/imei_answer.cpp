// The modem's web answer to the IMEI question, as the kitting tool reads it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kitting/write_apn_info_dlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    // the answer is a terminated text; an exact-size copy shows any read past it
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::string imei;
    const int result = ParseImeiAnswer(text.data(), &imei);
    if (result == 0 && imei.empty())
        __builtin_trap();
    return 0;
}
