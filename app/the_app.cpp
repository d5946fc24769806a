#include "app/tally_kit_app.h"

#include <csignal>

// The one application object; its own file so that tests can build their own.
CTALLY_KITApp theApp;

int RunToolProgram(std::span<const ToolDialogRow> toolDialogs)
{
    if (AfxGetApp() != &theApp)
        return 1;
    // a closed output pipe (a log reader gone) must not end the tool without
    // its clean-up: the write fails and the tool goes on
    std::signal(SIGPIPE, SIG_IGN);
    theApp.UseToolDialogs(toolDialogs);
    int code = AfxWinMain();
    return code != 0 ? code : theApp.m_nExitCode;
}
