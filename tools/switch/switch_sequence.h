#pragma once
// The two mode switch sequences both switch tools (generic and carrier) run:
// each step up to MARL_REQUEST_TRIES times, 1000 ms after each failure, and the
// second step only when the first took. traceName names the worker in the
// debug output ("kestle:<traceName> 2" after a failed try of the first step,
// " 3" and " 4" after each step).
#include "device/port_manager.h"

// To network-card mode over AT: the mode command, then the restart; the AT
// port is opened in each try, and once it was not found the later tries fail
// without searching again. True when both took.
bool RunAtSwitchSequence(CMarlPortManager& portManager, const char* traceName);

// To modem mode over the web server at host: the product-mode request, then
// the reboot. True when both took.
bool RunHttpSwitchSequence(const char* host, const char* command, const char* traceName);
