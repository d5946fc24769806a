#include "app/web_server_check.h"

#include <cstring>
#include <vector>

#include "app/app_paths.h"
#include "device/goform.h"
#include "device/ini_reader.h"

std::string ReadDomainName(const char* section, const char* fallback, size_t room)
{
    std::vector<char> domain(room, '\0');
    ReadIniString(section, "DOMAIN_NAME", domain.data(), domain.size(), g_strCfgFilePath.c_str());
    return domain[0] ? domain.data() : fallback;
}

int IsWebServerDownForSection(const char* configSection)
{
    const std::string domain = ReadDomainName(configSection, "", 1024);
    char command[1024] = {};
    ReadIniString(configSection, "GET_OUT_VERSION_COMMAND", command, sizeof command, g_strCfgFilePath.c_str());
    char answer[GOFORM_VERSION_REPLY_ROOM] = {};
    if (Http_GetCurrentVersion(domain.c_str(), command, answer) != 0)
        return 1;
    if (answer[0] == '\0' || std::strstr(answer, "failure"))
        return 1;
    return 0;
}
