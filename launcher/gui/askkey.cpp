#include "gui/askkey.h"

#include "core/keys.h"

namespace keys {

namespace {

// Scan code and extended flag from the raw key data the toolkit passes on.
Press press_of(const wxKeyEvent& event) {
#ifdef __WXMSW__
    Press p = press_from_windows_flags(event.GetRawKeyFlags(), event.GetRawKeyCode());
#else
    // GTK: the raw flags hold the X11 hardware key code, the evdev code + 8.
    Press p = press_from_x11_keycode(event.GetRawKeyFlags());
#endif
    p.shift = event.ShiftDown();
    p.ctrl = event.RawControlDown();
    p.alt = event.AltDown();
    p.system = event.MetaDown();
    return p;
}

class AskKeyDialog : public wxDialog {
public:
    AskKeyDialog(wxWindow* parent, const wxString& label)
        : wxDialog(parent, wxID_ANY, "Press new key") {
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* line = new wxStaticText(this, wxID_ANY, "Press the new key for " + label + ".");
        line->SetFont(line->GetFont().Bold());
        hint_ = new wxStaticText(this, wxID_ANY,
                                 "Shift, Ctrl or Alt can be held with it. Esc cancels.");
        column->Add(line, 0, wxALL, FromDIP(12));
        column->Add(hint_, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* none = new wxButton(this, wxID_ANY, "&No key");
        none->SetToolTip("Leave this action without a key.");
        auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
        buttons->AddStretchSpacer(1);
        buttons->Add(none, 0, wxRIGHT, FromDIP(6));
        buttons->Add(cancel, 0);
        column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
        SetSizerAndFit(column);
        SetMinSize(wxSize(FromDIP(420), -1));
        Fit();
        hint_width_ = GetClientSize().x - 2 * FromDIP(12);
        hint_->Wrap(hint_width_);
        Fit();
        CentreOnParent();

        none->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(0); });
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(-1); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(-1); });
        // The char hook sees every key before the buttons do.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            Decision d = decide(press_of(event));
            switch (d.what) {
            case Capture::ignore: break;
            case Capture::cancel: Finish(-1); break;
            case Capture::accept: Finish(d.code); break;
            case Capture::hint:
                // A long hint wraps within the dialog's width; the dialog grows
                // downwards only and stays centred over the launcher.
                hint_->SetLabelText(wxString::FromUTF8(d.hint));
                hint_->Wrap(hint_width_);
                Layout();
                Fit();
                CentreOnParent();
                break;
            }
        });
    }

    int result() const { return result_; }

private:
    void Finish(int code) {
        result_ = code;
        if (IsModal()) EndModal(wxID_OK);
    }

    wxStaticText* hint_ = nullptr;
    int hint_width_ = 0;
    int result_ = -1;
};

}   // namespace

int AskKey(wxWindow* parent, const wxString& label) {
    AskKeyDialog dialog(parent, label);
    dialog.ShowModal();
    return dialog.result();
}

}   // namespace keys
