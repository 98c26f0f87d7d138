/*
 * Builds the launcher's main window, with one book of pages over a settings controller, and starts
 * the game from it. Edits on the main page go straight into the controller's settings, and a
 * status check then rewrites the message and enables or disables Play. The constructor's order
 * matters: the settings are loaded first, then every page is built, then the controls are filled
 * from the settings, and only then is the window sized and placed. Until that filling starts, a
 * loading flag holds back the field handlers and the status check. Closing the window and starting
 * the game both go through the controller before anything else happens.
 */
#include "gui/frame.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/iconbndl.h>
#include <wx/simplebook.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>

#include "core/filecheck.h"
#include "platform/icon.h"
#include "core/launch.h"
#include "core/paths.h"
#include "core/placement.h"

namespace {

constexpr int BORDER_DIP = 10;
// Used for wrapping the status text. At 100% scale with a 32 pixel icon the text gets 476 - 2 * 10
// - (32 + 8) = 416 pixels.
constexpr int PAGE_WIDTH_DIP = 476;

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

#ifdef _WIN32
const char* const ALL_FILES = "All files (*.*)|*.*";
const char* const PROGRAM_FILTER = "Programs (*.exe)|*.exe|All files (*.*)|*.*";
#else
// "*.*" would hide every file without an extension on GTK.
const char* const ALL_FILES = "All files|*";
const char* const PROGRAM_FILTER = "Programs (vantora-enhanced)|vantora-enhanced|All files|*";
#endif

}   // namespace

// Each pixel is one 32-bit word with alpha in the top byte, then red, green and blue, stored row
// by row from the top. For example 0x80FF4000 gives alpha 128, red 255, green 64 and blue 0.
wxImage icon_image(int size) {
    std::vector<uint32_t> px = icon_pixels(size);
    wxImage image(size, size);
    // wxImage has no alpha channel until this call, and SetAlpha below needs one.
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t p = px[size_t(y) * size + x];
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            image.SetAlpha(x, y, p >> 24);
        }
    return image;
}

// Each size is drawn on its own instead of scaling one picture, so the system can pick the closest
// match for the title bar or the task switcher.
wxIconBundle launcher_icons() {
    wxIconBundle bundle;
    for (int size : icon_sizes) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(icon_image(size)));
        bundle.AddIcon(icon);
    }
    return bundle;
}

LauncherFrame::LauncherFrame()
    : wxFrame(nullptr, wxID_ANY, "Vantora Enhanced", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) {
    // The folder comes first because both the controller and settings_load() below take it.
    launcher_folder_ = settings_launcher_folder();
    std::string ini = settings_ini_path();
    // With no path for an ini file the settings go to the in-memory store, so the rest of the
    // window works with a store either way.
    store_ = ini.empty() ? settings_open_memory() : settings_open_ini(ini);
    pages_ = std::make_unique<PageController>(*store_, launcher_folder_,
                                              settings_load(*store_, launcher_folder_));
    pages_->on_save_position = [this] { SavePosition(); };
    if (pages_->settings().always_on_top) SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);

    SetIcons(launcher_icons());
    auto* panel = new wxPanel(this);
    book_ = new wxSimplebook(panel);
    main_page_ = static_cast<wxPanel*>(CreateMainPage(book_));
    // The book's index is the Page number: ShowPage() selects by Page and UpdateKeyButtons()
    // compares the selection with PAGE_KEYS. The AddPage calls must therefore stay in the order of
    // the Page values.
    book_->AddPage(main_page_, "");
    book_->AddPage(CreateVersionPage(book_), "");
    book_->AddPage(CreateOptionsPage(book_), "");
    book_->AddPage(CreateGraphicsPage(book_), "");
    book_->AddPage(CreateAmigaPage(book_), "");
    book_->AddPage(CreateKeysPage(book_), "");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(book_, 1, wxEXPAND);
    panel->SetSizer(sizer);
    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    frame_sizer->Add(panel, 1, wxEXPAND);
    SetSizer(frame_sizer);
    CreateMenus();

    const Settings& s = pages_->settings();
    // ChangeValue() sends no wxEVT_TEXT, unlike SetValue(), so filling the fields does not write
    // back into the settings they come from.
    path_fields_[0]->ChangeValue(wxString::FromUTF8(s.game_folder));
    path_fields_[1]->ChangeValue(wxString::FromUTF8(s.amiga_disk));
    path_fields_[2]->ChangeValue(wxString::FromUTF8(s.program));
    // Must be cleared before RefreshStatus() below, which returns at once while it is set.
    loading_ = false;
    // Touches the controls of every settings page without null checks, so all the Create...Page
    // calls must have run by now.
    PullControls();
    UpdateMenus();
    UpdateVersionRows();
    RefreshStatus();
    FitToPage();
    // Comes after FitToPage() because the placement uses the window's final width.
    PlaceWindow();

    Bind(wxEVT_CLOSE_WINDOW, &LauncherFrame::OnClose, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        // The files may have changed while another window was in front, so the check is repeated
        // each time this one becomes active.
        if (e.GetActive()) RefreshStatus();
        e.Skip();
    });
    // The game runs on its own; its exit status is collected here so that it
    // leaves no zombie behind.
    reap_timer_.Bind(wxEVT_TIMER, [](wxTimerEvent&) { spawn_reap(); });
    reap_timer_.Start(1000);
    // Esc on a settings page works as its Cancel button.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers() && pages_->page() != PAGE_MAIN) {
            pages_->cancel();
            ReturnToMain();
            return;
        }
        e.Skip();
    });
}

LauncherFrame::~LauncherFrame() { reap_timer_.Stop(); }

// The three rows are addressed by index here, in Browse() and in UpdateVersionRows(): 0 is the
// game folder, 1 the Amiga disk and 2 the program. Labels, tips and field arrays must keep that
// order.
wxWindow* LauncherFrame::CreateMainPage(wxWindow* parent) {
    auto* page = new wxPanel(parent);
    const int border = FromDIP(BORDER_DIP);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* files = new wxStaticBoxSizer(wxVERTICAL, page, "Game files");
    auto* grid = new wxFlexGridSizer(3, FromDIP(6), FromDIP(6));
    grid->AddGrowableCol(1, 1);
    const char* labels[3] = {"&Folder:", "Amiga &disk:", "Pro&gram:"};
    const char* tips[3] = {
        "The folder with the DOS game's files (VNEGA.EXE and the rest).",
        "The Amiga disk image (.adf), a folder holding it, or a folder with the files of the disk.",
        "vantora-enhanced, the game."};
    for (int row = 0; row < 3; ++row) {
        path_labels_[row] = new wxStaticText(files->GetStaticBox(), wxID_ANY, labels[row]);
        path_fields_[row] = new wxTextCtrl(files->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                           wxSize(FromDIP(300), -1));
        path_fields_[row]->SetToolTip(U(tips[row]));
        browse_buttons_[row] = new wxButton(files->GetStaticBox(), wxID_ANY, U("B&rowse…"));
        grid->Add(path_labels_[row], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(path_fields_[row], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        grid->Add(browse_buttons_[row], 0, wxALIGN_CENTER_VERTICAL);
        // Runs on each keystroke and also when Browse() sets a field, so the settings and the
        // status line follow the text without an Apply step.
        path_fields_[row]->Bind(wxEVT_TEXT, [this, row](wxCommandEvent&) {
            if (loading_) return;
            Settings& s = pages_->settings();
            std::string text = path_fields_[row]->GetValue().utf8_string();
            (row == 0 ? s.game_folder : row == 1 ? s.amiga_disk : s.program) = text;
            RefreshStatus();
        });
        browse_buttons_[row]->Bind(wxEVT_BUTTON, [this, row](wxCommandEvent&) { Browse(row); });
    }
    files->Add(grid, 1, wxEXPAND | wxALL, FromDIP(6));
    column->Add(files, 0, wxEXPAND | wxALL, border);

    auto* status = new wxBoxSizer(wxHORIZONTAL);
    status_icon_ = new wxStaticBitmap(
        page, wxID_ANY,
        wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_MESSAGE_BOX, FromDIP(wxSize(32, 32))));
    status_text_ = new wxStaticText(page, wxID_ANY, "");
    status->Add(status_icon_, 0, wxALIGN_TOP | wxRIGHT, FromDIP(8));
    status->Add(status_text_, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    column->AddStretchSpacer(1);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    play_ = new wxButton(page, wxID_ANY, "&Play");
    auto* close = new wxButton(page, wxID_ANY, "Close");
    buttons->AddStretchSpacer(1);
    buttons->Add(play_, 0, wxRIGHT, FromDIP(6));
    buttons->Add(close, 0);
    column->Add(buttons, 0, wxEXPAND | wxALL, border);
    play_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Play(); });
    // Close() raises the close event, so this button, the Exit menu item and the title bar all end
    // in OnClose().
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    play_->SetDefault();

    page->SetSizer(column);
    return page;
}

void LauncherFrame::CreateMenus() {
    menus_ = new wxMenuBar();
    auto* file = new wxMenu();
    wxWindowID prefs = NewControlId();
    file->Append(prefs, U("&Preferences…"));
    file->AppendSeparator();
    file->Append(wxID_EXIT, "E&xit\tAlt+F4");
    menus_->Append(file, "&File");

    auto* game = new wxMenu();
    // Indexed by Page, so the texts must follow the order of its values. The main page has no menu
    // item, hence the null entry and the loop that starts at PAGE_VERSION.
    const char* items[PAGE_COUNT] = {nullptr,      "&Version…",        "&Options…",
                                     "&Graphics…", "&Amiga features…", "&Key bindings…"};
    for (int n = PAGE_VERSION; n < PAGE_COUNT; ++n) {
        page_items_[n] = NewControlId();
        game->Append(page_items_[n], U(items[n]));
        Bind(
            wxEVT_MENU, [this, n](wxCommandEvent&) { ShowPage(Page(n)); }, page_items_[n]);
    }
    menus_->Append(game, "&Game settings");

    // About sits on the menu bar itself: an empty menu whose opening shows the
    // dialog once the menu interaction has finished.
    about_menu_ = new wxMenu();
    menus_->Append(about_menu_, "A&bout");
    SetMenuBar(menus_);
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        if (e.GetMenu() == about_menu_) CallAfter([this] { ShowAbout(); });
        e.Skip();
    });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowPreferences(); }, prefs);
}

void LauncherFrame::UpdateMenus() {
    for (int n = PAGE_VERSION; n < PAGE_COUNT; ++n)
        menus_->Enable(page_items_[n], pages_->menu_enabled(Page(n)));
}

// Only shows or hides the controls. The rows close up at the next layout, which RefreshStatus()
// does, so callers run that afterwards.
void LauncherFrame::UpdateVersionRows() {
    bool shown = pages_->amiga_disk_row_shown();
    path_labels_[1]->Show(shown);
    path_fields_[1]->Show(shown);
    browse_buttons_[1]->Show(shown);
}

void LauncherFrame::RefreshStatus() {
    if (loading_) return;
    CheckResult r = check_status(pages_->settings(), launcher_folder_);
    status_icon_->Show(r.warning);
    // The icon's width is taken off even when the icon is hidden, so the text wraps at the same
    // width with or without a warning.
    int icon_width = status_icon_->GetSize().x + FromDIP(8);
    // The text may name a file, and a file name may hold "&": shown as it is, not as a mnemonic.
    status_text_->SetLabelText(wxString::FromUTF8(r.text));
    // Wrap() puts line breaks into the label itself, so it has to follow SetLabelText(), which
    // starts again from the unbroken text.
    status_text_->Wrap(FromDIP(PAGE_WIDTH_DIP) - 2 * FromDIP(BORDER_DIP) - icon_width);
    play_->Enable(r.play);
    main_page_->Layout();
}

// Sizes the window to the page now selected, so it must run after the selection and the page's
// contents have changed. The width is the larger of what the page needs and the controller's
// minimum: a page needing 430 pixels with a minimum of 476 gets 476.
void LauncherFrame::FitToPage() {
    wxWindow* page = book_->GetCurrentPage();
    page->InvalidateBestSize();
    page->Layout();
    wxSize need = page->GetSizer() ? page->GetSizer()->GetMinSize() : page->GetBestSize();
    int width = std::max(need.x, FromDIP(pages_->min_width()));
    // The old limits are lifted first; otherwise the minimum left by a larger page would keep the
    // window from shrinking to a smaller one.
    SetMinClientSize(wxDefaultSize);
    SetMaxClientSize(wxDefaultSize);
    SetClientSize(width, need.y);
    SetMinClientSize(wxSize(width, need.y));
    Layout();
}

// place_window() gets the saved position, the window's width and the rectangles of all displays.
// When it returns false, x and y are not used and the window is centred.
void LauncherFrame::PlaceWindow() {
    std::vector<PlaceRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        wxRect r = wxDisplay(i).GetGeometry();
        displays.push_back({r.x, r.y, r.width, r.height});
    }
    int x = 0, y = 0;
    if (place_window(pages_->settings().window_position, GetSize().x, displays, &x, &y)) Move(x, y);
    else Centre();
}

void LauncherFrame::SavePosition() {
    // A minimized window can report a position off the screen, as on Windows, so the position
    // stored earlier is kept.
    if (IsIconized()) return;
    wxPoint p = GetPosition();
    settings_save_window_position(*store_, p.x, p.y);
}

void LauncherFrame::Browse(int row) {
    std::string text = path_fields_[row]->GetValue().utf8_string();
    std::string resolved = path_resolve(text, launcher_folder_);
    wxString chosen;
    if (row == 0) {
        wxDirDialog dialog(this, "Choose the folder with the DOS game's files",
                           wxString::FromUTF8(resolved));
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = dialog.GetPath();
    } else {
        // The file dialog opens in the folder around the current path. If that folder does not
        // exist, the empty string leaves the choice to the dialog.
        std::string start =
            path_is_folder(path_parent(resolved)) ? path_parent(resolved) : std::string();
        wxString title = row == 1 ? "Choose the Amiga disk image" : "Choose vantora-enhanced";
        // Both spellings are listed because file patterns can be case-sensitive on GTK.
        wxString filter = row == 1 ? wxString("Amiga disk images (*.adf)|*.adf;*.ADF|") + ALL_FILES
                                   : wxString(PROGRAM_FILTER);
        wxFileDialog dialog(this, title, wxString::FromUTF8(start), "", filter,
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = dialog.GetPath();
    }
    // SetValue() is used on purpose: its wxEVT_TEXT runs the field's handler, which stores the
    // path and refreshes the status. A cancelled dialog has returned before this, leaving the
    // field as it was.
    path_fields_[row]->SetValue(chosen);
}

void LauncherFrame::Play() {
    // Saved before the launch, so the settings on disk are written even when the game fails to
    // start.
    pages_->save_all();
    LaunchRecord record = launch_record(pages_->settings(), launcher_folder_);
    std::string error;
    if (!launch_start(record, &error))
        wxMessageBox(wxString::FromUTF8(error), "Vantora Enhanced", wxOK | wxICON_ERROR, this);
}

void LauncherFrame::OnClose(wxCloseEvent& event) {
    // Runs while the window still exists, so a position asked for through on_save_position can
    // still be read.
    pages_->close();
    event.Skip();   // the default handler destroys the window
}
