#include "ShellLinks.h"

#include <windows.h>
#include <shlobj.h>

namespace ostrel::test {

std::pair<std::string, std::string> LoadShortcut(const std::string& lnk) {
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
            link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
            link->GetWorkingDirectory(work, MAX_PATH);
            r = {path, work};
        }
        file->Release();
    }
    link->Release();
    return r;
}

}  // namespace ostrel::test
