// The status the modem's CD drive answers to the command over USB. The first
// byte's low bit gives the status our own command's tag (so that the paths
// behind the tag check are reached); the rest is what the drive sent.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/portlib/portlib_internal.h"

namespace kp = kestle_portlib;

namespace {

class ReplyingDrive : public kp::BulkOnlyTransport {
public:
    ReplyingDrive(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Open(unsigned, unsigned) override { return kp::kOk; }
    int BulkOut(const unsigned char* data, int length) override
    {
        sent_.assign(data, data + length);
        return kp::kOk;
    }
    int BulkIn(unsigned char* data, int room, int* received) override
    {
        const size_t n = size_ - 1 < static_cast<size_t>(room) ? size_ - 1 : static_cast<size_t>(room);
        std::memcpy(data, data_ + 1, n);
        if ((data_[0] & 1) && n >= 8 && sent_.size() >= 8)
            std::memcpy(data + 4, sent_.data() + 4, 4);
        *received = static_cast<int>(n);
        return kp::kOk;
    }
    bool LeftBus(int) override { return false; }
    void Close() override {}

private:
    const uint8_t* data_;
    size_t size_;
    std::vector<unsigned char> sent_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    static const unsigned char kCommand[10] = {0x11, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0};
    ReplyingDrive drive(data, size);
    const int result = kp::SendBulkOnlyCommand(drive, 0x2020, 0x0127, kCommand, sizeof kCommand);
    if (result != kp::kOk && result != kp::kRefused && result != kp::kPortFailed)
        __builtin_trap();
    return 0;
}
