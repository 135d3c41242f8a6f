#include "whoismain.h"

#include "idwhois.h"
#include "replylines.h"
#include "resources.h"

TfmMain *fmMain = nullptr;

TfmMain::TfmMain(HINSTANCE instance)
    : TForm(instance, IDD_FMMAIN),
      Label1(component<TLabel>(IDC_LABEL1)),
      Label2(component<TLabel>(IDC_LABEL2)),
      btLookup(component<TSpeedButton>(IDC_BTLOOKUP)),
      edDomain(component<TEdit>(IDC_EDDOMAIN)),
      meResults(component<TMemo>(IDC_MERESULTS)),
      IdWhois(std::make_unique<TIdWhois>()),
      Button1(component<TButton>(IDC_BUTTON1)),
      Edit1(component<TEdit>(IDC_EDIT1))
{
    IdWhois->Host = TIdWhois::DefaultHost;
    IdWhois->ASCIIFilter = true;

    edDomain->OnKeyPress = [this](TControl *sender, wchar_t &key) {
        edDomainKeyPress(sender, key);
    };
    btLookup->OnClick = [this](TControl *sender) { btLookupClick(sender); };
    Button1->OnClick = [this](TControl *sender) { Button1Click(sender); };
}

TfmMain::~TfmMain() = default;

void TfmMain::edDomainKeyPress(TControl * /*Sender*/, wchar_t &Key)
{
    if (Key == L'\r' && btLookup->OnClick)
        btLookup->OnClick(this);
}

void TfmMain::btLookupClick(TControl * /*Sender*/)
{
    meResults->Clear();
    // The domain goes out as UTF-8, as typed: what registries that take
    // names in their own script (Hangul at the Korean one) expect.
    const std::string domain = edDomain->Text();
    const std::string reply = IdWhois->WhoIs(domain);
    forEachReplyLine(reply, [this](std::string_view line) { meResults->Add(line); });
    if (OnRowsAdded)
        OnRowsAdded(this);
}

void TfmMain::Button1Click(TControl * /*Sender*/)
{
    IdWhois->Host = Edit1->Text();
    if (OnServerApplied)
        OnServerApplied(this);
}
