// The launcher's window: the main page, the settings pages and the menus. The
// decisions live in the core (core/pages.h and the rest); this is the wiring.
#pragma once

#include <array>
#include <memory>
#include <string>

#include <wx/wx.h>

#include "core/pages.h"
#include "core/settings.h"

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
    wxPanel* StartPage(wxWindow* parent, const char* heading, const char* info);
    void CreateMenus();
    void ShowAbout();
    void ShowPreferences();
    void ClickKey(int action);

    // The controls from the controller's values.
    void PullControls();
    void UpdateKeyButtons();
    void UpdateMenus();

    void RefreshStatus();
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
    std::array<wxCheckBox*, FEATURE_COUNT> features_{};
    wxCheckBox* all_features_ = nullptr;
    std::array<wxButton*, KEY_ACTION_COUNT> key_buttons_{};
    bool pulling_ = false;
    wxTimer reap_timer_;
    bool loading_ = true;
};
