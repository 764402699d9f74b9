// The few services that the archive engine needs of whoever runs it: pumping
// pending window messages, and two modal dialogs. The setup program binds
// them to its application object, the packer to the terminal, the tests to a
// recorder, so the same engine restores in a wizard, on a command line and in
// a unit test.
#pragma once

#include <string>

namespace ostrel {

class THost {
public:
    virtual ~THost() = default;
    // Handles every message waiting in the thread's queue, then returns.
    virtual void ProcessMessages() {}
    // Modal error dialog (caption "Error", error icon, one OK button).
    virtual void ShowErrorDialog(const std::string& message);
    // Modal information dialog (caption "Information") with OK and Cancel;
    // true when the user chose OK.
    virtual bool ConfirmDialog(const std::string& message);
};

// A host that shows nothing: no error dialog, and every question answered
// Cancel. For runs where nobody watches (an unattended install, the
// uninstaller reading its list), whose callers report failures themselves.
// Its members, the destructor too, are defined in Host.cpp: inline ones
// would each take unwind data of their own on x86, about 100 bytes more.
class TQuietHost : public THost {
public:
    ~TQuietHost() override;
    void ShowErrorDialog(const std::string& message) override;
    bool ConfirmDialog(const std::string& message) override;
};

// The host used by components that were given none. Starts as a plain host
// (message boxes on Windows, standard error elsewhere).
THost& DefaultHost();
void SetDefaultHost(THost* host);

}  // namespace ostrel
