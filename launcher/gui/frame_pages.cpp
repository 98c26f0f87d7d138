// The settings pages, the key page, Preferences and About of LauncherFrame.
#include <algorithm>
#include <vector>

#include <wx/artprov.h>
#include <wx/simplebook.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>

#include "core/about.h"
#include "core/keys.h"
#include "gui/askkey.h"
#include "gui/frame.h"

#ifndef VN_SDL_MAJOR
// Used when the build does not define the number; ShowAbout() passes it to about_text().
#define VN_SDL_MAJOR 2
#endif

namespace {

constexpr int BORDER_DIP = 10;
constexpr int CHOICE_MARGIN_DIP = 12;   // beyond a drop-down's own best width

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// A button label takes a single "&" as the mark of a mnemonic, so it is doubled: a key whose text
// is "&" becomes "&&" and is drawn as "&". Tooltips use the undoubled text.
wxString key_label(int code) {
    wxString text = wxString::FromUTF8(keys::key_text(code));
    text.Replace("&", "&&");
    return text;
}

}   // namespace

// Builds the top of a page and hands back its panel, whose vertical sizer the caller extends
// through GetSizer(). The page number n serves only to find the wrap width. info becomes the
// icon's tooltip, while explanation is always visible.
wxPanel* LauncherFrame::StartPage(wxWindow* parent, Page n, const char* heading, const char* info,
                                  const char* explanation) {
    auto* page = new wxPanel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* title = new wxStaticText(page, wxID_ANY, heading);
    wxFont font = title->GetFont().Bold();
    // Scaled from the platform's own font size, so a 10 point default gives a 12.5 point heading.
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.25);
    title->SetFont(font);
    auto* icon = new wxStaticBitmap(
        page, wxID_ANY,
        wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_OTHER, FromDIP(wxSize(16, 16))));
    icon->SetToolTip(U(info));
    top->Add(title, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(8));
    column->Add(top, 0, wxALL, FromDIP(BORDER_DIP));
    // The explanation in plain sight under the heading, wrapped to the page's least width.
    auto* text = new wxStaticText(page, wxID_ANY, U(explanation));
    // The panel has no real width yet, so the text is wrapped to the page's minimum less both
    // borders. The break positions are fixed here and are not redone if the page turns out wider.
    text->Wrap(FromDIP(page_min_width_dip(n)) - 2 * FromDIP(BORDER_DIP));
    column->Add(text, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(BORDER_DIP));
    page->SetSizer(column);
    return page;
}

// Returns the row without adding it to the page, so that a caller can still put something in it,
// as the key page does. noun is the plural word used in both tooltips, such as "settings" or
// "keys".
wxSizer* LauncherFrame::CreatePageButtons(wxWindow* page, const char* noun) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* apply = new wxButton(page, wxID_ANY, "&Apply");
    apply->SetToolTip(wxString::Format("Keep these %s and go back.", noun));
    auto* cancel = new wxButton(page, wxID_ANY, "Cancel");
    cancel->SetToolTip(wxString::Format("Go back without changing the %s.", noun));
    row->AddStretchSpacer(1);
    row->Add(apply, 0, wxRIGHT, FromDIP(6));
    row->Add(cancel, 0);
    // The controller acts first and ReturnToMain() second, because ReturnToMain() refills the
    // controls from the controller's values. The Esc handler in the constructor follows the same
    // order as Cancel.
    apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        pages_->apply();
        ReturnToMain();
    });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        pages_->cancel();
        ReturnToMain();
    });
    return row;
}

namespace {

// The stretching space takes up spare height, which keeps the buttons at the bottom of the page
// whatever is above them.
void finish_page(wxPanel* page, wxSizer* buttons, int border) {
    page->GetSizer()->AddStretchSpacer(1);
    page->GetSizer()->Add(buttons, 0, wxEXPAND | wxALL, border);
}

}   // namespace

wxWindow* LauncherFrame::CreateVersionPage(wxWindow* parent) {
    wxPanel* page = StartPage(parent, PAGE_VERSION, "Version",
                              "Which game Play starts: the DOS game, or the DOS game with the "
                              "Amiga release's features mixed in.",
                              "The version decides which game files are needed.");
    const int border = FromDIP(BORDER_DIP);
    radio_pc_ =
        new wxRadioButton(page, wxID_ANY, "P&C", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    radio_pc_->SetToolTip("The DOS game, enhanced.");
    radio_amiga_ = new wxRadioButton(page, wxID_ANY, "&Amiga");
    radio_amiga_->SetToolTip(
        "The DOS game with the Amiga release's features chosen in Game settings > Amiga "
        "features mixed in. It needs the Amiga disk as well as the DOS game's files.");
    page->GetSizer()->Add(radio_pc_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    page->GetSizer()->Add(radio_amiga_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    // Both buttons share one handler. It reads only the Amiga button, which is enough because
    // exactly one of the two is on.
    for (wxRadioButton* radio : {radio_pc_, radio_amiga_})
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            if (pulling_) return;
            // Written to the controller's settings at once, before Apply, so that the other pages
            // can follow. Cancel therefore has to go through pages_->cancel() and not just change
            // the page.
            pages_->settings().amiga_version = radio_amiga_->GetValue();
            // The order counts: this shows or hides the disk row, and RefreshStatus() at the end
            // lays the main page out again.
            UpdateVersionRows();
            UpdateAmigaBox();
            RefreshStatus();
        });
    finish_page(page, CreatePageButtons(page, "settings"), border);
    return page;
}

wxWindow* LauncherFrame::CreateOptionsPage(wxWindow* parent) {
    wxPanel* page = StartPage(parent, PAGE_OPTIONS, "Options", "How the game reads the keyboard.",
                              "How the game reads the keyboard.");
    const int border = FromDIP(BORDER_DIP);
    bios_keys_ = new wxCheckBox(page, wxID_ANY, "Original &keyboard handling");
    bios_keys_->SetToolTip(
        "Driving keys act only through the keyboard's key repeat, exactly like the original. "
        "When off, keys act for as long as they are held.");
    bios_keys_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!pulling_) pages_->settings().bios_keys = bios_keys_->GetValue();
    });
    page->GetSizer()->Add(bios_keys_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    finish_page(page, CreatePageButtons(page, "settings"), border);
    return page;
}

// Makes the check boxes for one half of the feature table: those with picture set for the Graphics
// page, the others for the Amiga page. Each box is stored under its index in the table, so the two
// calls together fill features_. PullControls() relies on that, since it sets every entry.
wxSizer* LauncherFrame::CreateFeatureGrid(wxWindow* parent, bool picture) {
    auto* grid = new wxGridSizer(2, FromDIP(4), FromDIP(12));
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        // Skipped entries leave no hole in the grid, because only the boxes that match are added.
        if (features[i].picture != picture) continue;
        features_[i] = new wxCheckBox(parent, wxID_ANY, U(features[i].label));
        features_[i]->SetToolTip(U(features[i].tooltip));
        features_[i]->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) {
            if (pulling_) return;
            pages_->settings().features[i] = features_[i]->GetValue();
            // One changed feature can change the state of the "all features" box, which lies on
            // another page for the picture features, so the controls are read again from the
            // controller. pulling_ keeps this from coming back into the handlers.
            PullControls();
            RefreshStatus();
        });
        grid->Add(features_[i], 0);
    }
    return grid;
}

// The controls write to two places: window size, full screen and the features go to settings(),
// while resolution, sprite detail and frame rate go to graphics(). PullControls() reads each value
// back from the same place, so a new control needs its line in both.
wxWindow* LauncherFrame::CreateGraphicsPage(wxWindow* parent) {
    wxPanel* page = StartPage(parent, PAGE_GRAPHICS, "Graphics",
                              "The game window's size, the road view's resolution and detail, "
                              "the frame rate, and the Amiga picture features.",
                              "The game's window and how it draws the road view.");
    const int border = FromDIP(BORDER_DIP), gap = FromDIP(6);

    auto* window = new wxStaticBoxSizer(wxVERTICAL, page, "Window");
    wxWindow* wbox = window->GetStaticBox();
    auto* wgrid = new wxFlexGridSizer(2, gap, gap);
    wxArrayString sizes;
    // Entry k stands for scale k + 1. The third entry, k = 2, reads 960 × 720 and is stored as 3.
    for (int k = 0; k < SCALE_MAX; ++k)
        sizes.Add(wxString::Format(U("%d × %d"), (k + 1) * 320, (k + 1) * 240));
    scale_ = new wxChoice(wbox, wxID_ANY, wxDefaultPosition, wxDefaultSize, sizes);
    scale_->SetToolTip(
        "The window's size when the game starts. Alt+Enter switches to full screen.");
    // The labels of both boxes share one width, and so do the drop-downs, so that
    // the drop-downs line up in one column.
    std::vector<wxStaticText*> labels;
    // Makes a label and also notes it in labels, so that the width pass further down covers both
    // boxes. It holds a reference to a local vector and must not be kept for use after this
    // method.
    auto label = [&labels](wxWindow* box, const char* text) {
        labels.push_back(new wxStaticText(box, wxID_ANY, text));
        return labels.back();
    };
    wgrid->Add(label(wbox, "&Window size:"), 0, wxALIGN_CENTER_VERTICAL);
    wgrid->Add(scale_, 0);
    window->Add(wgrid, 0, wxALL, gap);
    fullscreen_ = new wxCheckBox(wbox, wxID_ANY, "Start in f&ull screen (Alt+Enter switches)");
    window->Add(fullscreen_, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    page->GetSizer()->Add(window, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* picture = new wxStaticBoxSizer(wxVERTICAL, page, "Picture");
    wxWindow* pbox = picture->GetStaticBox();
    auto* pgrid = new wxFlexGridSizer(2, gap, gap);
    wxArrayString resolutions;
    // Multiples of 320 × 200 here, not of 320 × 240 as for the window. Entry k = 3 reads 1280 ×
    // 800 and is stored as 4; only the first one carries the "(original)" mark.
    for (int k = 0; k < RESOLUTION_MAX; ++k)
        resolutions.Add(wxString::Format(U("%d × %d%s"), (k + 1) * 320, (k + 1) * 200,
                                         k == 0 ? " (original)" : ""));
    resolution_ = new wxChoice(pbox, wxID_ANY, wxDefaultPosition, wxDefaultSize, resolutions);
    resolution_->SetToolTip(
        "The size of the road view the game draws, smoothed; the window shows it scaled to fit. "
        "Lower it if driving stutters on an older computer.");
    pgrid->Add(label(pbox, "&Resolution:"), 0, wxALIGN_CENTER_VERTICAL);
    pgrid->Add(resolution_, 0);
    wxArrayString details;
    // The order is part of the meaning: index 0 sets sprite_detail_max and index 1 clears it, both
    // in the handler below and in PullControls().
    details.Add("Maximum");
    details.Add("By distance");
    sprite_detail_ = new wxChoice(pbox, wxID_ANY, wxDefaultPosition, wxDefaultSize, details);
    sprite_detail_->SetToolTip(
        "Maximum: every car, sign and roadside object uses its largest, most detailed picture "
        "at every distance. By distance: the picture the size of the object calls for.");
    pgrid->Add(label(pbox, "&Sprite detail:"), 0, wxALIGN_CENTER_VERTICAL);
    pgrid->Add(sprite_detail_, 0);
    frame_rate_ =
        new wxSpinCtrl(pbox, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                       FRAME_RATE_MIN, FRAME_RATE_MAX, FRAME_RATE_DEFAULT);
    frame_rate_->SetToolTip("Frames a second while driving; 0 draws as fast as the computer can.");
    auto* rate = new wxBoxSizer(wxHORIZONTAL);
    rate->Add(frame_rate_, 0, wxALIGN_CENTER_VERTICAL);
    rate->Add(new wxStaticText(pbox, wxID_ANY, "frames a second"), 0,
              wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
    pgrid->Add(label(pbox, "&Frame rate:"), 0, wxALIGN_CENTER_VERTICAL);
    pgrid->Add(rate, 0);
    picture->Add(pgrid, 0, wxALL, gap);
    page->GetSizer()->Add(picture, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);
    // Two passes are needed, as the widest item is known only after all have been measured. With
    // label widths of 80, 62, 75 and 70 pixels at 100% scale, each label gets 80 + 6 = 86.
    int label_width = 0, choice_width = 0;
    for (wxStaticText* l : labels) label_width = std::max(label_width, l->GetBestSize().x);
    // The gap keeps a label off the drop-down next to it; the margin keeps the
    // longest item off the drop-down's arrow.
    for (wxStaticText* l : labels) l->SetMinSize(wxSize(label_width + gap, -1));
    for (wxChoice* c : {scale_, resolution_, sprite_detail_})
        choice_width = std::max(choice_width, c->GetBestSize().x);
    // The same for the drop-downs: if the widest needs 130 pixels at 100% scale, all three get 130
    // + 12 = 142.
    for (wxChoice* c : {scale_, resolution_, sprite_detail_})
        c->SetMinSize(wxSize(choice_width + FromDIP(CHOICE_MARGIN_DIP), -1));

    auto* amiga = new wxStaticBoxSizer(wxVERTICAL, page, "Amiga version");
    amiga_box_ = amiga->GetStaticBox();
    // The check boxes are children of the static box, so enabling or disabling the box in
    // UpdateAmigaBox() takes them along.
    amiga->Add(CreateFeatureGrid(amiga_box_, true), 0, wxALL, gap);
    page->GetSizer()->Add(amiga, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);
    // The box is greyed out for the PC version; the note under it, outside it so
    // that it is not greyed out too, says why.
    amiga_note_ = new wxStaticText(page, wxID_ANY,
                                   "The Amiga features above are played in the Amiga version "
                                   "only: choose it under Game settings > Version.");
    amiga_note_->Wrap(FromDIP(page_min_width_dip(PAGE_GRAPHICS)) - 2 * border);
    page->GetSizer()->Add(amiga_note_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* defaults = new wxButton(page, wxID_ANY, "&Default");
    defaults->SetToolTip(
        "Put every setting on this page back as it was when the launcher was new.");
    page->GetSizer()->Add(defaults, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);

    scale_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // The drop-down counts from 0 and the setting from 1; PullControls() subtracts the 1
        // again.
        if (!pulling_) pages_->settings().scale = scale_->GetSelection() + 1;
    });
    fullscreen_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!pulling_) pages_->settings().fullscreen = fullscreen_->GetValue();
    });
    resolution_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (!pulling_) pages_->graphics().resolution = resolution_->GetSelection() + 1;
    });
    sprite_detail_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (!pulling_) pages_->graphics().sprite_detail_max = sprite_detail_->GetSelection() == 0;
    });
    // One handler serves both events. wxEVT_SPINCTRL reports the arrows, and wxEVT_TEXT picks up a
    // number as it is typed, so the value is already stored if the page is left straight
    // afterwards. The pulling_ test matters here because setting the spin control from code can
    // raise events on some platforms.
    auto rate_changed = [this](wxCommandEvent&) {
        if (!pulling_) pages_->graphics().frame_rate = frame_rate_->GetValue();
    };
    frame_rate_->Bind(wxEVT_SPINCTRL, rate_changed);
    frame_rate_->Bind(wxEVT_TEXT, rate_changed);
    defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // This changes only the controller's values; the controls show them after PullControls().
        // The status is refreshed because the page also holds features, and their handler
        // refreshes it as well.
        pages_->graphics_default();
        PullControls();
        RefreshStatus();
    });
    finish_page(page, CreatePageButtons(page, "settings"), border);
    return page;
}

wxWindow* LauncherFrame::CreateAmigaPage(wxWindow* parent) {
    wxPanel* page = StartPage(parent, PAGE_AMIGA, "Amiga features",
                              "The features of the Amiga release that the Amiga version "
                              "mixes into the DOS game.",
                              "Mixed into the Amiga version. Any mix of them can be played.");
    const int border = FromDIP(BORDER_DIP);
    // With wxCHK_3STATE alone the program can show the undetermined state but a click by the user
    // cannot choose it. It stands for a mix of features, some on and some off.
    all_features_ = new wxCheckBox(page, wxID_ANY, "A&ll Amiga features", wxDefaultPosition,
                                   wxDefaultSize, wxCHK_3STATE);
    all_features_->SetToolTip(
        "Check or clear every Amiga feature below (the Amiga picture features are under "
        "Graphics). Any mix of them can be played.");
    page->GetSizer()->Add(all_features_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    page->GetSizer()->Add(CreateFeatureGrid(page, false), 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    // GTK would clear a box that shows its third state; the controller decides.
    all_features_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (pulling_) return;
        // The box's own new value is not read. The controller decides what the click means, and
        // PullControls() then sets this box and the feature boxes to the result.
        pages_->click_all_features();
        PullControls();
        RefreshStatus();
    });
    finish_page(page, CreatePageButtons(page, "settings"), border);
    return page;
}

wxWindow* LauncherFrame::CreateKeysPage(wxWindow* parent) {
    wxPanel* page = StartPage(parent, PAGE_KEYS, "Key bindings",
                              "The keys of the driving and game actions while driving. "
                              "Changed keys are shown in bold.",
                              "Click a key to change it. The menus and the name entry keep the "
                              "game's own keys.");
    const int border = FromDIP(BORDER_DIP), gap = FromDIP(6);

    auto* fixed = new wxStaticBoxSizer(wxVERTICAL, page, "Keys that keep their job");
    // Four columns hold two pairs of key and job side by side, so the five pairs take three rows.
    auto* fgrid = new wxFlexGridSizer(4, FromDIP(3), FromDIP(12));
    const char* jobs[][2] = {{"Keypad 8 2 4 6", "accelerate, brake, steer"},
                             {"Keypad 7 9 1 3", "diagonally"},
                             {"Home, PgUp, End, PgDn", "diagonally"},
                             {"Esc", "leave the drive"},
                             {"Alt+Enter", "full screen"}};
    for (auto& job : jobs) {
        auto* key = new wxStaticText(fixed->GetStaticBox(), wxID_ANY, job[0]);
        key->SetFont(key->GetFont().Bold());
        fgrid->Add(key, 0);
        fgrid->Add(new wxStaticText(fixed->GetStaticBox(), wxID_ANY, job[1]), 0);
    }
    fixed->Add(fgrid, 0, wxALL, gap);
    page->GetSizer()->Add(fixed, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    // Goes through the action table twice, once for each group. The buttons are stored under the
    // action's number, not their place in the group, so ClickKey() and UpdateKeyButtons() can use
    // the same number for the key table.
    for (bool driving : {true, false}) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, page, driving ? "Driving" : "Game");
        auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
        grid->AddGrowableCol(1, 1);
        for (int i = 0; i < KEY_ACTION_COUNT; ++i) {
            if (keys::actions[i].driving != driving) continue;
            grid->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, keys::actions[i].label), 0,
                      wxALIGN_CENTER_VERTICAL);
            // Made without a label: UpdateKeyButtons() writes the key names, first through the
            // PullControls() call in the constructor.
            key_buttons_[i] = new wxButton(group->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                           wxSize(FromDIP(140), -1));
            key_buttons_[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { ClickKey(i); });
            grid->Add(key_buttons_[i], 1, wxEXPAND);
        }
        group->Add(grid, 1, wxEXPAND | wxALL, gap);
        // Only the first group has a right border, which makes the space between the two; the
        // outer margins come from the Add() of the whole row.
        groups->Add(group, 1, wxEXPAND | (driving ? wxRIGHT : 0), border);
    }
    page->GetSizer()->Add(groups, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* row = CreatePageButtons(page, "keys");
    auto* defaults = new wxButton(page, wxID_ANY, "&Default");
    defaults->SetToolTip("Put every key back as the game has it.");
    defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        pages_->keys_default();
        UpdateKeyButtons();
    });
    // Position 0 lies before the row's stretching space, so Default stays at the left edge while
    // Apply and Cancel stay at the right.
    row->Insert(0, defaults, 0);
    page->GetSizer()->AddStretchSpacer(1);
    page->GetSizer()->Add(row, 0, wxEXPAND | wxALL, border);
    return page;
}

// Does no layout itself. Showing or hiding the note changes the page's height, which FitToPage()
// picks up when ShowPage() opens the page.
void LauncherFrame::UpdateAmigaBox() {
    bool enabled = pages_->amiga_box_enabled();
    amiga_box_->Enable(enabled);
    amiga_note_->Show(!enabled);
}

void LauncherFrame::UpdateKeyButtons() {
    const auto& work = pages_->working_keys();
    for (int i = 0; i < KEY_ACTION_COUNT; ++i) {
        wxButton* b = key_buttons_[i];
        b->SetLabel(key_label(work[i]));
        // Starts from the frame's font each time instead of the button's current one; otherwise a
        // key put back to its default would stay bold.
        wxFont font = GetFont();
        if (work[i] != keys::default_code(i)) font.MakeBold();
        b->SetFont(font);
        b->SetToolTip(wxString::FromUTF8(std::string(keys::actions[i].label) + ": " +
                                         keys::key_text(work[i]) + ". Click to change it."));
    }
    // Names and bold type change the buttons' widths, so a visible key page is laid out again.
    // When another page is showing this can wait, as ShowPage() ends in FitToPage().
    if (book_->GetSelection() == PAGE_KEYS) book_->GetCurrentPage()->Layout();
}

// Works on a reference to the controller's working keys, so a change made here is what Apply and
// Cancel later act on. A negative code from AskKey() or the key the action already has leaves
// everything alone.
void LauncherFrame::ClickKey(int action) {
    auto& work = pages_->working_keys();
    int code = keys::AskKey(this, keys::actions[action].label);
    if (code < 0 || code == work[action]) return;
    // A key may serve only one action. If action 5 holds the key now chosen for action 2, a Yes
    // sets entry 5 to 0, meaning no key, and entry 2 to the code. The question comes before either
    // entry is written, so any other answer leaves both as they were.
    int other = keys::holder(work, code, action);
    if (other >= 0) {
        wxString question = wxString::FromUTF8(keys::key_text(code) + " is already the key for " +
                                               keys::actions[other].label + ".\n\nUse it for " +
                                               keys::actions[action].label + " instead? " +
                                               keys::actions[other].label + " will have no key.");
        if (wxMessageBox(question, "Key bindings", wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
        work[other] = 0;
    }
    work[action] = code;
    UpdateKeyButtons();
}

void LauncherFrame::PullControls() {
    // Tells the control handlers that the changes come from here and not from the user. Without it
    // an event raised by a setter could write a half-filled page back into the settings. No path
    // may return before the flag is cleared at the end, or the handlers would stay off.
    pulling_ = true;
    const Settings& s = pages_->settings();
    const GraphicsEdit& g = pages_->graphics();
    radio_pc_->SetValue(!s.amiga_version);
    radio_amiga_->SetValue(s.amiga_version);
    bios_keys_->SetValue(s.bios_keys);
    // A scale of 3 selects index 2. The value must be at least 1, since 0 would give -1, which
    // means no selection.
    scale_->SetSelection(s.scale - 1);
    fullscreen_->SetValue(s.fullscreen);
    resolution_->SetSelection(g.resolution - 1);
    sprite_detail_->SetSelection(g.sprite_detail_max ? 0 : 1);
    frame_rate_->SetValue(g.frame_rate);
    for (int i = 0; i < FEATURE_COUNT; ++i) features_[i]->SetValue(s.features[i]);
    AllFeatures all = pages_->all_features();
    all_features_->Set3StateValue(all == AllFeatures::checked   ? wxCHK_CHECKED
                                  : all == AllFeatures::cleared ? wxCHK_UNCHECKED
                                                                : wxCHK_UNDETERMINED);
    UpdateAmigaBox();
    UpdateKeyButtons();
    pulling_ = false;
}

void LauncherFrame::ShowPage(Page n) {
    // The controller may refuse the page, and then nothing in the window has changed yet.
    if (!pages_->show(n)) return;
    // Filled before the page is selected, so that it never appears with old values.
    PullControls();
    book_->SetSelection(n);
    UpdateMenus();
    // Needs the selection made above, because it measures the book's current page.
    FitToPage();
    book_->GetCurrentPage()->SetFocus();
}

// Expects the controller to have applied or cancelled already, since everything here is read from
// it. The disk row and the status text are brought up to date before FitToPage(), because both
// affect the height it measures.
void LauncherFrame::ReturnToMain() {
    PullControls();
    book_->SetSelection(PAGE_MAIN);
    UpdateMenus();
    UpdateVersionRows();
    FitFields();
    RefreshStatus();
    FitToPage();
}

void LauncherFrame::ShowPreferences() {
    wxDialog dialog(this, wxID_ANY, "Preferences");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxCheckBox(&dialog, wxID_ANY, "Always on &top");
    top->SetToolTip("Keep the launcher above other windows.");
    top->SetValue(pages_->settings().always_on_top);
    column->Add(top, 0, wxALL, FromDIP(12));
    column->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
                FromDIP(8));
    dialog.SetSizerAndFit(column);
    dialog.CentreOnParent();
    // The dialog would give the focus to its default button (OK); the check box is
    // what it is there for. Set once it is shown, when the toolkit no longer moves it.
    top->SetFocus();
    dialog.Bind(wxEVT_SHOW, [&dialog, top](wxShowEvent& e) {
        // The event also comes when the dialog is hidden, hence the test. CallAfter() puts the
        // focus change behind the events still waiting from the showing.
        if (e.IsShown()) dialog.CallAfter([top] { top->SetFocus(); });
        e.Skip();
    });
    if (dialog.ShowModal() != wxID_OK) return;
    // The window's style changes only when the call returns true. The bit is set or cleared in the
    // current style, so the frame's other flags survive.
    if (pages_set_always_on_top(*pages_, *store_, top->GetValue())) {
        long style = GetWindowStyleFlag();
        SetWindowStyleFlag(top->GetValue() ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP);
    }
}

void LauncherFrame::ShowAbout() {
    wxDialog dialog(this, wxID_ANY, "About Vantora Enhanced");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The icon is drawn at the size it will have on the dialog's screen, for example 48 pixels at
    // 150% scale, instead of being stretched from 32.
    row->Add(new wxStaticBitmap(&dialog, wxID_ANY, wxBitmap(icon_image(dialog.FromDIP(32)))), 0,
             wxRIGHT | wxTOP, FromDIP(12));
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* main_line = new wxStaticText(&dialog, wxID_ANY, about_main_line());
    wxFont font = main_line->GetFont().Bold();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.25);
    main_line->SetFont(font);
    auto* text = new wxStaticText(&dialog, wxID_ANY, about_text(VN_SDL_MAJOR));
    // Must come before SetSizerAndFit(), which takes the dialog's size from the wrapped text.
    text->Wrap(FromDIP(360));
    texts->Add(main_line, 0, wxBOTTOM, FromDIP(8));
    texts->Add(text, 0);
    row->Add(texts, 1, wxTOP, FromDIP(12));
    column->Add(row, 0, wxLEFT | wxRIGHT, FromDIP(12));
    column->Add(dialog.CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, FromDIP(12));
    dialog.SetSizerAndFit(column);
    // The dialog has no Cancel button, so Esc is tied to OK.
    dialog.SetEscapeId(wxID_OK);
    dialog.CentreOnParent();
    dialog.ShowModal();
}
