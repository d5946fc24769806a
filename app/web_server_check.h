#pragma once
// The device's web server as the tools find it: its host name, and the
// presence test (the version request to DOMAIN_NAME with GET_OUT_VERSION_COMMAND
// of the tool's own configuration section, both read as they stand, no fallback).
#include <cstddef>
#include <string>

// Room of DOMAIN_NAME the workers read, its terminator included.
constexpr size_t kDomainNameRoom = 255;

// DOMAIN_NAME of the configuration's section cut to room - 1 characters;
// fallback when it is empty or missing.
std::string ReadDomainName(const char* section, const char* fallback, size_t room = kDomainNameRoom);

// 0 when the web server answered; 1 when the request failed, the answer was
// empty or it holds "failure".
int IsWebServerDownForSection(const char* configSection);
