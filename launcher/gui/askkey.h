// The dialog that captures one key for an action.
#pragma once

#include <wx/wx.h>

namespace keys {

// The captured code, 0 for "no key", or -1 when cancelled.
int AskKey(wxWindow* parent, const wxString& label);

}   // namespace keys
