#include "device/device_lock.h"

std::recursive_mutex& DeviceOperationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {
thread_local const std::atomic<bool>* t_exchangeStop = nullptr;
}  // namespace

void SetExchangeStopFlag(const std::atomic<bool>* stop) { t_exchangeStop = stop; }

bool ExchangeStopped() { return t_exchangeStop && t_exchangeStop->load(); }
