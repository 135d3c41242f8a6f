#ifndef WHOISMAIN_H
#define WHOISMAIN_H

#include "controls.h"
#include "form.h"
#include "memo.h"
#include "speedbutton.h"

#include <functional>
#include <memory>

class TIdWhois;

// The lookup window. Its layout and settings come from whoismain.rc; the
// class holds the WHOIS client and the handlers of its events.
class TfmMain : public TForm
{
public:
    explicit TfmMain(HINSTANCE instance);
    ~TfmMain() override;
    TfmMain(const TfmMain &) = delete;
    TfmMain &operator=(const TfmMain &) = delete;
    TfmMain(TfmMain &&) = delete;
    TfmMain &operator=(TfmMain &&) = delete;

    TLabel *Label1;
    TLabel *Label2;
    TSpeedButton *btLookup;
    TEdit *edDomain;
    TMemo *meResults;
    std::unique_ptr<TIdWhois> IdWhois;
    TButton *Button1;
    TEdit *Edit1;

    void edDomainKeyPress(TControl *Sender, wchar_t &Key);
    void btLookupClick(TControl *Sender);
    void Button1Click(TControl *Sender);

    // Told when a lookup has put its reply's rows in meResults (which shows
    // them once the event loop runs, or as many as it has room for: see
    // TMemo::RowCount); and when Button1 has applied a server. Not told of
    // a lookup that failed.
    TNotifyEvent OnRowsAdded;
    TNotifyEvent OnServerApplied;
};

// The main window of the run, set when the application creates it.
extern TfmMain *fmMain;

#endif // WHOISMAIN_H
