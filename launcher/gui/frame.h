// The launcher's window: the main page, the settings pages and the menus. The
// decisions live in the core (core/pages.h and the rest); this is the wiring.
#pragma once

#include <array>
#include <memory>
#include <string>

#include <wx/wx.h>

#include "core/pages.h"
#include "core/settings.h"
#include "core/status.h"

class wxSimplebook;
class wxSpinCtrl;
class wxStaticBitmap;

// The launcher's icon drawn at size × size pixels.
wxImage icon_image(int size);

class LauncherFrame : public wxFrame {
public:
    LauncherFrame();
    ~LauncherFrame() override;

private:
    wxWindow* CreateMainPage(wxWindow* parent);
    wxWindow* CreateVersionPage(wxWindow* parent);
    wxWindow* CreateOptionsPage(wxWindow* parent);
    wxWindow* CreateGraphicsPage(wxWindow* parent);
    wxWindow* CreateAmigaPage(wxWindow* parent);
    wxSizer* CreateFeatureGrid(wxWindow* parent, bool picture);
    wxWindow* CreateKeysPage(wxWindow* parent);
    wxSizer* CreatePageButtons(wxWindow* page, const char* noun);
    // A settings page's panel with its bold heading and information icon; the
    // page's controls go into the returned panel's sizer after the heading.
    // explanation is shown under the heading, the same place on every page.
    wxPanel* StartPage(wxWindow* parent, Page n, const char* heading, const char* info,
                       const char* explanation);
    void CreateMenus();
    void ShowAbout();
    void ShowPreferences();
    void ClickKey(int action);

    // The controls from the controller's values.
    void PullControls();
    void UpdateKeyButtons();
    // The Graphics page's Amiga box: enabled for the Amiga version, else a note why not.
    void UpdateAmigaBox();
    void UpdateMenus();

    // The name check, the background check and the game's fate into the status line.
    void RefreshStatus();
    void ShowStatus(const CheckResult& r);
    // The path fields as wide as their texts need, within what the screen allows.
    void FitFields();
    int StatusWrapWidth() const;
    void PollChildren();
    void Trace(const std::string& what);
    void Play();
    void Browse(int row);
    void SavePosition();
    void PlaceWindow();
    void FitToPage();
    void ShowPage(Page n);
    void ReturnToMain();
    void UpdateVersionRows();
    void OnClose(wxCloseEvent& event);

    std::unique_ptr<SettingsStore> store_;
    std::string launcher_folder_;
    std::unique_ptr<PageController> pages_;
    wxSimplebook* book_ = nullptr;
    wxPanel* main_page_ = nullptr;

    // Main page.
    std::array<wxStaticText*, 3> path_labels_{};
    std::array<wxTextCtrl*, 3> path_fields_{};
    std::array<wxButton*, 3> browse_buttons_{};
    wxStaticBoxSizer* files_box_ = nullptr;
    wxStaticBitmap* status_icon_ = nullptr;
    wxStaticText* status_text_ = nullptr;
    wxButton* play_ = nullptr;
    wxMenuBar* menus_ = nullptr;
    wxMenu* about_menu_ = nullptr;
    std::array<wxWindowID, PAGE_COUNT> page_items_{};

    // Settings pages.
    wxRadioButton* radio_pc_ = nullptr;
    wxRadioButton* radio_amiga_ = nullptr;
    wxCheckBox* bios_keys_ = nullptr;
    wxChoice* scale_ = nullptr;
    wxCheckBox* fullscreen_ = nullptr;
    wxChoice* resolution_ = nullptr;
    wxChoice* sprite_detail_ = nullptr;
    wxSpinCtrl* frame_rate_ = nullptr;
    wxStaticBox* amiga_box_ = nullptr;
    wxStaticText* amiga_note_ = nullptr;
    std::array<wxCheckBox*, FEATURE_COUNT> features_{};
    wxCheckBox* all_features_ = nullptr;
    std::array<wxButton*, KEY_ACTION_COUNT> key_buttons_{};
    bool pulling_ = false;
    bool loading_ = true;

    // The background check, the game started, and what the status line shows.
    GameCheck check_;
    GameWatch game_;
    StatusComposer composer_;
    CheckResult shown_;
    wxString shown_label_;
    bool has_shown_ = false;
    // Fast while a check or the game runs; the slow one reaps left children and
    // notices changes of the files.
    wxTimer poll_timer_;
    wxTimer watch_timer_;
    std::string trace_path_;   // VN_LAUNCHER_TRACE: status changes written there
};
