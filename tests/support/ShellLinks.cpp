/*
 * Reads and writes .lnk files through the shell's link object. Both functions create the object,
 * ask it for its IPersistFile side to load or save the file, and release each interface they
 * obtained. COM must be initialised on the thread first; failures come back as values.
 */
#include "tests/support/ShellLinks.h"

#include <shlobj.h>
#include <windows.h>

namespace ostrel::test {

std::pair<std::string, std::string> LoadShortcut(const std::string& lnk) {
    // Replaced only after the file has loaded, so each earlier failure returns this marker.
    std::pair<std::string, std::string> r{"<no shortcut>", ""};
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return r;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring w(lnk.begin(), lnk.end());
        if (SUCCEEDED(file->Load(w.c_str(), STGM_READ))) {
            char path[MAX_PATH] = "", work[MAX_PATH] = "";
            // SLGP_RAWPATH gives the path as stored, with environment variables left unexpanded.
            link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
            link->GetWorkingDirectory(work, MAX_PATH);
            r = {path, work};
        }
        file->Release();
    }
    link->Release();
    return r;
}

bool SaveShortcut(const std::string& lnk, const std::string& target) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    bool saved = false;
    IPersistFile* file = nullptr;
    // The target is set first because Save writes the link's current state.
    if (SUCCEEDED(link->SetPath(target.c_str())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring w(lnk.begin(), lnk.end());
        saved = SUCCEEDED(file->Save(w.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

}  // namespace ostrel::test
