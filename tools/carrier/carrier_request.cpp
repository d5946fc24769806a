#include "tools/carrier/carrier_request.h"

#include <cstdio>

#include "app/app_paths.h"
#include "device/ini_reader.h"

void ReadMarlDomainName(const char* section, char* out, size_t outSize)
{
    char domain[kMarlDomainNameRoom] = {};
    ReadIniString(section, "DOMAIN_NAME", domain, sizeof domain, g_strCfgFilePath.c_str());
    std::snprintf(out, outSize, "%s", domain[0] ? domain : kMarlDefaultDomainName);
}
