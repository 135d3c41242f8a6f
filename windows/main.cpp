#include "accessibility.h"
#include "spokenfeedback.h"
#include "whoisapplication.h"
#include "whoismain.h"

#include <windows.h>

#include <exception>

// A graphical process: its arguments change nothing, and it exits with 0
// whether or not a failure ended it.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/)
{
    // Screen readers' calls reach the windows through it: it outlives them.
    const ComApartment apartment;
    TApplication application(instance);
    try {
        application.Initialize();
        application.CreateForm(fmMain);
        const SpokenFeedback feedback(*fmMain);
        application.Run();
    } catch (const std::exception &e) {
        application.ShowException(e);
    }
    return 0;
}
