/*
 * Answers the folder and drive controls' questions about drives, fonts and folders through Windows
 * calls. Drive names pass through ApplyNameCase with the drive letter, and a failed network lookup
 * falls back to the volume label. SplitDirPath resolves a text by really changing the current
 * directory and putting it back, so the whole process is affected while it runs. Small guard
 * objects undo the error mode, the find handle and the directory on a return or a throw.
 */
#include "controls/DriveFunctions.h"

#include <winnetwk.h>

#include "controls/LocalHelpers.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel {

namespace {

// Sets the process's error mode and puts the previous one back.
class TErrorModeGuard {
public:
    explicit TErrorModeGuard(UINT mode) : FOld(SetErrorMode(mode)) {}
    ~TErrorModeGuard() { SetErrorMode(FOld); }

private:
    UINT FOld;
};

class TFindHandle {
public:
    explicit TFindHandle(HANDLE h) : FHandle(h) {}
    ~TFindHandle() {
        if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
    }
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

// mpr.dll is no DLL that Windows always takes from its own folder: imported
// the plain way, it would be looked for beside the setup file first, before
// any code of ours runs. So it is loaded by its full path in the system
// folder, when it is first needed.
using TGetConnection = DWORD(WINAPI*)(LPCWSTR, LPWSTR, LPDWORD);
TGetConnection GetConnectionFunction() {
    // Runs once; a null result is kept too, so after a failed load NetworkNameOf uses the label
    // without trying again. The library is not freed, which keeps the pointer valid.
    static TGetConnection function = [] {
        // The system path is at most 259 characters when used, so the 8 of "\mpr.dll" and the
        // ending zero fit in 276.
        wchar_t path[MAX_PATH + 16];
        UINT n = GetSystemDirectoryW(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return TGetConnection{};
        lstrcatW(path, L"\\mpr.dll");
        HMODULE mpr = LoadLibraryW(path);
        return mpr ? reinterpret_cast<TGetConnection>(
                         reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionW")))
                   : TGetConnection{};
    }();
    return function;
}

}  // namespace

const char* PictureSuffix() {
    DWORD version = GetVersion();
    return LOBYTE(LOWORD(version)) > 3 ? "95" : "";
}

std::string VolumeLabelOf(char letter) {
    TErrorModeGuard quiet(SEM_FAILCRITICALERRORS);
    const wchar_t root[4] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':', L'\\', L'\0'};
    wchar_t label[260] = L"";
    DWORD maxLength = 0, flags = 0;
    std::string name;
    if (GetVolumeInformationW(root, label, 260, nullptr, &maxLength, &flags, nullptr, 0)) name = Narrow(label);
    return ApplyNameCase(name, letter);
}

std::string NetworkNameOf(char letter) {
    const wchar_t local[3] = {static_cast<wchar_t>(static_cast<unsigned char>(UpCase(letter))), L':', L'\0'};
    wchar_t remote[260] = L"";
    DWORD length = 260;
    TGetConnection getConnection = GetConnectionFunction();
    if (getConnection && getConnection(local, remote, &length) == NO_ERROR)
        return ApplyNameCase(Narrow(remote), letter);
    return VolumeLabelOf(letter);
}

int FontHeight(TFont& font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    // Zeroed, so a failed query gives 0 and the controls fall back on their least row height.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

std::string ShortenPath(const std::string& path, TCanvas& canvas, int maxWidth) {
    return ShortenPath(
        path, [&canvas](const std::string& s) { return canvas.TextWidth(s); }, maxWidth);
}

TSplitDirPath SplitDirPath(const std::string& text) {
    TSplitDirPath result{};
    std::string saveDir = GetCurrentDir();
    result.NewDrive = saveDir.empty() ? '\0' : saveDir[0];
    std::string dirPart = text, root;
    if (dirPart.size() >= 2 && dirPart[0] == '[' && EndsWithChar(dirPart, ']')) {
        dirPart = dirPart.substr(1, dirPart.size() - 2);  // relative to the current directory
    } else {
        root = DrivePartOf(dirPart);
        if (root.empty())
            root = DrivePartOf(saveDir);
        else
            dirPart.erase(0, root.size());
        // A network root such as \\server\share has no letter: NewDrive is 0, and the root is put
        // back in front of DirPart at the end.
        result.NewDrive = root.size() >= 2 && root[1] == ':' ? root[0] : '\0';
    }
    // Whatever happens below, the current directory is put back.
    struct TRestore {
        const std::string& Dir;
        ~TRestore() { SetCurrentDirectoryW(Wide(Dir).c_str()); }
    } restore{saveDir};
    if (!root.empty()) SetCurrentDirectoryW(Wide(root).c_str());
    size_t cut = FindLastChar(dirPart, "\\:");
    std::string namePart = cut == std::string::npos ? dirPart : dirPart.substr(cut + 1);
    // For c:\a\b, dirPart is "\a\b" and namePart "b", leaving "\a". For c:\a nothing would be
    // left, so the root is kept as "\". A text with no separator after the drive, such as "d:" or
    // "sub", starts from the drive's current folder.
    if (dirPart.size() == namePart.size() + 1) {
        dirPart.assign(1, '\\');
    } else if (dirPart.size() > namePart.size()) {
        dirPart.resize(dirPart.size() - namePart.size() - 1);
    } else {
        std::string current = GetCurrentDir();
        dirPart = current.substr(DrivePartOf(current).size());
        if (dirPart.empty()) dirPart.assign(1, '\\');
    }
    if (!dirPart.empty()) ChDir(dirPart);
    // A last part that is neither a pattern nor a file has to be a folder: ChDir proves it and it
    // joins DirPart, so c:\a\b gives "\a\b" and an empty NamePart. FileExists looks in the folder
    // entered just above.
    if (!namePart.empty() && namePart.find_first_of("*?") == std::string::npos && !FileExists(namePart)) {
        ChDir(namePart);
        dirPart = dirPart.size() == 1 ? "\\" + namePart : dirPart + "\\" + namePart;
        namePart.clear();
    }
    if (result.NewDrive == '\0') dirPart = root + dirPart;
    result.DirPart = dirPart;
    result.NamePart = namePart;
    return result;
}

int ListSubDirs(const std::string& folder, std::vector<std::string>& names) {
    WIN32_FIND_DATAW data;
    TFindHandle find(FindFirstFileW(Wide(JoinPath(folder, "*.*")).c_str(), &data));
    if (find.Get() == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        DWORD a = data.dwFileAttributes;
        // In a do loop, continue still runs FindNextFileW, so a skipped entry does not stop the
        // search.
        if (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | 0x8)) continue;  // 0x8: volume label
        std::string name = Narrow(data.cFileName);
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..") continue;
        ++count;
        // Sorted insert; a name equal to one present (ignoring case) is dropped.
        size_t lo = 0, hi = names.size();
        // Finds the first name not below the new one: for "doc" in {"Bin", "Src"} lo ends at 1.
        // This needs names to come in already sorted the same way.
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareLocale(names[mid], name, NORM_IGNORECASE) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < names.size() && CompareLocale(names[lo], name, NORM_IGNORECASE) == 0) continue;
        names.insert(names.begin() + static_cast<ptrdiff_t>(lo), name);
    } while (FindNextFileW(find.Get(), &data));
    return count;
}

}  // namespace ostrel
