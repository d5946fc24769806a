#pragma once
// What the carrier tools' workers share: the default host of the modem's web
// server and the tries of a request.
#include "app/device_tries.h"

// Host the workers use when the configuration names none.
constexpr const char* kMarlDefaultDomainName = "192.168.100.1";
// Tries of a carrier tool's request, 1000 ms apart.
constexpr int MARL_REQUEST_TRIES = 3;
constexpr DeviceTries kMarlRequestTries{MARL_REQUEST_TRIES, 1000};
