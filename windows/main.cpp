#include "whoisapplication.h"
#include "whoismain.h"

#include <windows.h>

#include <exception>

// A graphical process: its arguments change nothing, and it exits with 0
// whether or not a failure ended it.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/)
{
    TApplication application(instance);
    try {
        application.Initialize();
        application.CreateForm(fmMain);
        application.Run();
    } catch (const std::exception &e) {
        application.ShowException(e);
    }
    return 0;
}
