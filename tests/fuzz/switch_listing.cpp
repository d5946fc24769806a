// A device listing of any content through the switch tools' classification.
// Entries are the input's lines, each cut to the entry size and NUL-ended as
// the listing gives them, in a room of exactly as many entries as there are.
#include "tools/switch/switch_port_watch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool HoldsAny(const char* entry, const char* const (&names)[2])
{
    return ListingEntryHolds(entry, names[0], names[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int count = 0;
    for (size_t i = 0; i < size; ++i)
        count += data[i] == '\n';
    if (size > 0 && data[size - 1] != '\n')
        ++count;
    if (count > GEN_SWITCH_LISTING_ENTRIES)
        return 0;
    auto entries = std::make_unique<char[][KESTLE_ENTRY_SIZE]>(count > 0 ? count : 1);
    size_t at = 0;
    for (int e = 0; e < count; ++e) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        const size_t length = end - at < KESTLE_ENTRY_SIZE - 1 ? end - at : KESTLE_ENTRY_SIZE - 1;
        std::memcpy(entries[e], data + at, length);
        entries[e][length] = '\0';
        at = end + 1;
    }
    const SwitchPortKind kind = ClassifySwitchListing(entries.get(), count);

    // a kind is only told from an entry that holds one of its names, and
    // nothing only when no entry holds any
    bool card = false, modem = false;
    for (int e = 0; e < count; ++e) {
        card |= HoldsAny(entries[e], kNetworkCardNames);
        modem |= HoldsAny(entries[e], kModemPortNames);
    }
    if ((kind == SwitchPortKind::NetworkCard && !card) || (kind == SwitchPortKind::ModemPort && !modem) ||
        ((kind == SwitchPortKind::None) != (!card && !modem)))
        std::abort();
    return 0;
}
