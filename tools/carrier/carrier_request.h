#pragma once
// What the carrier tools' workers share: the default host of the modem's web
// server and the tries of a request.
#include "platform/win/clock.h"

// Host the workers use when the configuration names none.
constexpr const char* kMarlDefaultDomainName = "192.168.100.1";
// Tries of a carrier tool's request, 1000 ms apart.
constexpr int MARL_REQUEST_TRIES = 3;

// Up to MARL_REQUEST_TRIES calls of request, 1000 ms (then afterFailure)
// after each failure; true when one returned 0.
template <class Request, class AfterFailure>
bool TryMarlRequest(Request request, AfterFailure afterFailure)
{
    for (int attempt = 0; attempt < MARL_REQUEST_TRIES; ++attempt) {
        if (request() == 0)
            return true;
        Sleep(1000);
        afterFailure();
    }
    return false;
}

template <class Request>
bool TryMarlRequest(Request request)
{
    return TryMarlRequest(request, [] {});
}
