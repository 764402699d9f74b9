#include "run/Folders.h"

#include <windows.h>

#include "desktop/Shortcuts.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "desktop/UninstallEntry.h"
#include "run/LogFile.h"
#include "run/Trust.h"

namespace ostrel {

namespace {

// The uninstaller's name in the program folder, as the packer adds it.
const char* const kUninstaller = "unist.exe";

// (Plain loops: the library's search is unrolled, four times the code.)
bool Named(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameText(n, name)) return true;
    return false;
}

// Whether a name is one of the names or the first folder of one of them
// ("plugins" of "plugins\a.dll").
bool NamedOrHolds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameText(n.substr(0, n.find('\\')), name)) return true;
    return false;
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) {
    return SameText(FolderWithoutBackslash(FinalPath(a)), FolderWithoutBackslash(FinalPath(b)));
}

bool LogVouched(const std::string& folder, const std::string& title, bool perUser) {
    const std::string location = UninstallEntryLocation(title, perUser);
    return !location.empty() && SamePath(location, folder);
}

bool CanWriteIn(const std::string& folder) {
    std::string f = FolderWithoutBackslash(folder);
    while (!f.empty() && !DirectoryExists(f)) {
        const std::string parent = FolderWithoutBackslash(ExtractFilePath(f));
        if (parent == f) return false;
        f = parent;
    }
    const std::string probe = IncludeTrailingBackslash(f) + "~ostrel-write-" + UIntToStr(GetCurrentProcessId()) + ".tmp";
    HANDLE h = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string ForbiddenTarget(const std::string& folder) {
    const std::string full = FolderWithoutBackslash(FinalPath(folder));
    if (IsRootFolder(full)) return "it is the root of a drive";
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        if (SameOrBelow(full, FinalPath(Narrow(windows, static_cast<int>(n)))))
            return "it is the Windows folder or inside it";
    }
    return std::string();
}

TTargetSurvey SurveyTarget(const std::string& folder, const std::string& title, bool vouched) {
    TTargetSurvey survey;
    const std::string dir = IncludeTrailingBackslash(folder);
    const std::string own = InstallLogName(title);
    std::vector<std::string> ownFiles, logNames, othersFiles;
    for (const TFolderLog& l : InstallLogsIn(dir)) {
        logNames.push_back(l.FileName);
        const std::vector<std::string> files = l.Log.Values(TLogKind::lkFile);
        if (SameText(l.FileName, own)) {
            // Its own log names what an earlier install put there only when
            // the product's entry says it was installed here: a log that
            // nothing vouches for is a file like any other.
            if (vouched)
                ownFiles = files;
            else
                survey.Foreign.push_back(l.FileName);
        } else {
            survey.OtherProducts.push_back(l.Log.Title);
            othersFiles.insert(othersFiles.end(), files.begin(), files.end());
        }
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Wide(dir + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return survey;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name == "." || name == ".." || Named(logNames, name) || NamedOrHolds(ownFiles, name)) continue;
        survey.Foreign.push_back(name);
        // An uninstaller that no log names: a product of a setup made before
        // there were logs.
        if (SameText(name, kUninstaller) && !Named(othersFiles, name)) survey.OtherProducts.push_back(kUninstaller);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return survey;
}

bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    std::vector<std::string> missing;
    std::string f = FolderWithoutBackslash(folder);
    while (!f.empty() && !IsRootFolder(f)) {
        const DWORD attributes = GetFileAttributesW(Wide(f).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
            break;
        }
        missing.push_back(f);
        const std::string parent = FolderWithoutBackslash(ExtractFilePath(f));
        if (parent == f) break;
        f = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(Wide(*it).c_str(), nullptr)) return false;
        made.push_back(*it);
    }
    return true;
}

void RemoveEmptyFolders(const std::vector<std::string>& folders) {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        RemoveDirectoryW(Wide(FolderWithoutBackslash(*it)).c_str());
}

}  // namespace ostrel
