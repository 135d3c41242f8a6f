#ifndef WHOISAPPLICATION_H
#define WHOISAPPLICATION_H

#include "form.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

// The application object: owns the windows it creates, runs the event
// loop, and reports failures in the system's message box.
class TApplication
{
public:
    explicit TApplication(HINSTANCE instance);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;
    TApplication(TApplication &&) = delete;
    TApplication &operator=(TApplication &&) = delete;

    void Initialize();

    // Creates a window owned by the application and stores it in ref. The
    // first window created is the main window: closing it ends the run.
    template <class Form>
    void CreateForm(Form *&ref)
    {
        auto form = std::make_unique<Form>(m_instance);
        ref = form.get();
        adoptForm(std::move(form));
    }

    // Shows the main window and runs the event loop until it is closed.
    void Run();

    // Shows the failure's message in a message box and returns when the
    // user has dismissed it.
    void ShowException(const std::exception &e);

    // The default report of a failure raised in an event handler. A close
    // of the main window asked for while the handler ran is kept: once the
    // box is dismissed, the window closes.
    void HandleException(const std::exception &e);

private:
    void adoptForm(std::unique_ptr<TForm> form);
    bool takeInWaitingClose();

    HINSTANCE m_instance;
    std::wstring m_title;
    std::vector<std::unique_ptr<TForm>> m_forms;
    TForm *m_mainForm = nullptr;
};

// The one application object of the run, set while it exists.
extern TApplication *Application;

#endif // WHOISAPPLICATION_H
