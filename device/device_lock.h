#pragma once
// One device operation at a time: every public AT operation and every DIAG
// exchange holds this lock for its whole length (they share the current port).
//
// Lock order, for every thread: this device lock first, then a port
// manager's open lock, then its listing lock (CMarlPortManager), then the
// port library's own locks. OpenATPort takes the device lock itself before
// its open lock, because SetATPort needs the device lock while the open lock
// is held; a caller that holds the device lock (the VX520 dialog) nests.
#include <atomic>
#include <mutex>

std::recursive_mutex& DeviceOperationLock();

// The calling thread's stop flag (nullptr for none), raised by another thread
// when what this thread reads is not wanted any more (its window has closed):
// from then on every AT operation the thread starts fails at once, unsent, so
// the one under way is the last. The flag must outlive the thread's use of it.
void SetExchangeStopFlag(const std::atomic<bool>* stop);
// True once the calling thread's stop flag is raised.
bool ExchangeStopped();
