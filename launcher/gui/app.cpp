// The launcher application: sets the name, creates the main window and shows it.
#include <wx/wx.h>

#include "gui/frame.h"

class LauncherApp : public wxApp {
public:
    bool OnInit() override {
        SetAppName("Vantora Enhanced");
        if (!wxApp::OnInit()) return false;
        auto* frame = new LauncherFrame();
        SetTopWindow(frame);
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(LauncherApp);
