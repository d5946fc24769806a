// The port library's end rules for what a port has sent so far: the first
// byte's low bit says whether the scan's list came in an earlier read, the
// request runs up to the first NUL, the reply is the rest.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/portlib/portlib_internal.h"

namespace kp = kestle_portlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    const bool scanListRead = data[0] & 1;
    // exact-size copies, so that any read past the end is reported
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string request = split == std::string::npos ? std::string() : rest.substr(0, split);
    const std::string reply = split == std::string::npos ? rest : rest.substr(split + 1);
    kp::AtReplyComplete(request, reply, scanListRead);

    const bool complete = kp::DiagReplyComplete(rest);
    const size_t length = kp::DiagReplyLength(rest);
    // a complete frame ends at its end flag inside what came
    if (length > rest.size() || (complete && (length == 0 || rest[length - 1] != '\x7E')))
        __builtin_trap();
    return 0;
}
