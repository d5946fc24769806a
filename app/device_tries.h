#pragma once
// One shape for a device step that is tried again after a failure: how many
// tries, the pause after a failed one, what to do then, and when the AT port
// is opened. The caller names the opening (none, once before the tries, or in
// each try). Every opening goes through the thread's port operation, so once
// the modem has gone the later openings fail at once instead of searching
// for the port again.
#include <type_traits>

#include "app/port_operation.h"
#include "platform/win/clock.h"
#include "platform/win/win_types.h"

struct DeviceTries {
    int tries;
    DWORD pauseMs;
};

namespace device_tries_detail {

enum class Opening { None, Once, EachTry };

struct NoAction {
    void operator()() const {}
};

template <class Step, class AfterFailure>
int Run(Opening opening, CMarlPortManager* ports, const DeviceTries& plan, Step&& step, AfterFailure&& afterFailure)
{
    // the port lost in one try stays lost for the rest (an outer operation wins)
    CPortOperation operation;
    if (opening == Opening::Once) {
        // no port: no try and no pause
        if (int status = OpenATPortInOperation(*ports); status != 0)
            return status;
    }
    int status = 1;
    for (int attempt = 0; attempt < plan.tries; ++attempt) {
        status = opening == Opening::EachTry ? OpenATPortInOperation(*ports) : 0;
        if (status == 0)
            status = step();
        if (status == 0)
            return 0;
        Sleep(plan.pauseMs);
        // an afterFailure that answers false ends the tries
        if constexpr (std::is_same_v<decltype(afterFailure()), bool>) {
            if (!afterFailure())
                return status;
        } else {
            afterFailure();
        }
    }
    return status;
}

}  // namespace device_tries_detail

// Up to plan.tries calls of step (0 = done), plan.pauseMs and then
// afterFailure after each failed one; 0, or the last failure's status. An
// afterFailure that returns bool ends the tries by answering false.
template <class Step, class AfterFailure = device_tries_detail::NoAction>
int RunTries(const DeviceTries& plan, Step&& step, AfterFailure&& afterFailure = {})
{
    return device_tries_detail::Run(device_tries_detail::Opening::None, nullptr, plan, step, afterFailure);
}

// The AT port of ports opened once, then the tries; a port that does not open
// is the result, without a try.
template <class Step, class AfterFailure = device_tries_detail::NoAction>
int RunTriesOpeningOnce(CMarlPortManager& ports, const DeviceTries& plan, Step&& step,
                        AfterFailure&& afterFailure = {})
{
    return device_tries_detail::Run(device_tries_detail::Opening::Once, &ports, plan, step, afterFailure);
}

// The AT port of ports opened in each try; a port that does not open is a
// failed try.
template <class Step, class AfterFailure = device_tries_detail::NoAction>
int RunTriesOpeningEachTry(CMarlPortManager& ports, const DeviceTries& plan, Step&& step,
                           AfterFailure&& afterFailure = {})
{
    return device_tries_detail::Run(device_tries_detail::Opening::EachTry, &ports, plan, step, afterFailure);
}
