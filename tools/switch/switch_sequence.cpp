#include "tools/switch/switch_sequence.h"

#include <string>

#include "device/at_ops_network.h"
#include "device/goform.h"
#include "platform/win/debug_output.h"
#include "tools/carrier/carrier_request.h"

namespace {

void TraceStep(const char* traceName, const char* step)
{
    OutputDebugStringA((std::string("kestle:") + traceName + " " + step).c_str());
}

}  // namespace

bool RunAtSwitchSequence(CMarlPortManager& portManager, const char* traceName)
{
    bool done = RunTriesOpeningEachTry(portManager, kMarlRequestTries, [] { return AT_ENTER_RNDIS_MODE(); },
                                       [&] { TraceStep(traceName, "2"); }) == 0;
    TraceStep(traceName, "3");
    if (done)
        done = RunTriesOpeningEachTry(portManager, kMarlRequestTries, [] { return AT_MarlRestart(); }) == 0;
    TraceStep(traceName, "4");
    return done;
}

bool RunHttpSwitchSequence(const char* host, const char* command, const char* traceName)
{
    char answer[GOFORM_VERSION_REPLY_ROOM];
    bool done = RunTries(kMarlRequestTries, [&] {
        answer[0] = '\0';
        return Http_SetProductModeForMarl(host, command, answer);
    }) == 0;
    TraceStep(traceName, "3");
    if (done)
        done = RunTries(kMarlRequestTries, [&] {
            answer[0] = '\0';
            return Http_RebootDevice(host, answer);
        }) == 0;
    TraceStep(traceName, "4");
    return done;
}
