#pragma once
// What the carrier tools' workers share: the host of the modem's web server
// and the tries of a request.
#include <cstddef>

#include "platform/win/clock.h"

// Host the workers use when the configuration names none.
constexpr const char* kMarlDefaultDomainName = "192.168.100.1";
// Tries of a carrier tool's request, 1000 ms apart.
constexpr int MARL_REQUEST_TRIES = 3;

// Room of the DOMAIN_NAME value, its terminator included.
constexpr size_t kMarlDomainNameRoom = 255;
// DOMAIN_NAME of section (cut to kMarlDomainNameRoom - 1 characters),
// kMarlDefaultDomainName when empty; out must hold kMarlDomainNameRoom bytes or more.
void ReadMarlDomainName(const char* section, char* out, size_t outSize);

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
