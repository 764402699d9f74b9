#include "run/Trust.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
// clang-format on

#include <memory>

#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"
#include "runtime/RunLog.h"
#include "runtime/Status.h"

namespace ostrel {

namespace {

// The rights that change a file or a folder: its data (in a folder: new
// files and folders), its entries' removal, its own removal, its
// permissions and its owner.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The groups every signed-in user is in, and those of no account at all.
bool IsUsersSid(PSID sid) {
    static const WELL_KNOWN_SID_TYPE kUsers[] = {
        WinWorldSid,       WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid,
        WinBuiltinGuestsSid, WinAnonymousSid,       WinLocalSid,        WinNetworkSid,
    };
    for (WELL_KNOWN_SID_TYPE type : kUsers)
        if (IsWellKnownSid(sid, type)) return true;
    return false;
}

// The longest path the system takes, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;

// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
std::string WithoutLongPrefix(std::string path) {
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return path.erase(2, 6);
    if (path.compare(0, 4, "\\\\?\\") == 0) return path.erase(0, 4);
    return path;
}

std::string FullPath(const std::string& path) {
    std::unique_ptr<wchar_t[]> full(new wchar_t[kLongestPath]);
    const DWORD n = GetFullPathNameW(Wide(path).c_str(), kLongestPath, full.get(), nullptr);
    return n == 0 || n >= kLongestPath ? path : Narrow(full.get(), static_cast<int>(n));
}

// A folder's registry value below the system's own key, from the system's
// native view: administrators alone may change it, where the environment's
// %ProgramFiles% is the starting user's to set.
std::string SystemFolder(const wchar_t* value) {
    wchar_t folder[MAX_PATH] = L"";
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", value,
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, folder, &size) != ERROR_SUCCESS)
        return std::string();
    return Narrow(folder);
}

}  // namespace

std::string FinalPathOf(HANDLE handle) {
    std::unique_ptr<wchar_t[]> path(new wchar_t[kLongestPath]);
    const DWORD n =
        GetFinalPathNameByHandleW(handle, path.get(), kLongestPath, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n == 0 || n >= kLongestPath ? std::string() : WithoutLongPrefix(Narrow(path.get(), static_cast<int>(n)));
}

std::wstring LongPath(const std::string& path) {
    // (Bytes, not characters, are counted: a name in another script takes
    // the long form a little early, which does no harm.)
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, "\\\\?\\") == 0) return Wide(path);
    if (path.compare(0, 2, "\\\\") == 0) return Wide("\\\\?\\UNC" + path.substr(1));
    return Wide("\\\\?\\" + path);
}

std::string FinalPath(const std::string& path) {
    std::string p = FullPath(path);
    while (p.size() > 3 && p.back() == '\\') p.pop_back();
    // The longest part of it that is there is opened: p up to end.
    size_t end = p.size();
    for (;;) {
        HANDLE h = CreateFileW(LongPath(p.substr(0, end)).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            std::string final = FinalPathOf(h);
            CloseHandle(h);
            if (final.empty()) break;
            const std::string rest = p.substr(end);
            if (!rest.empty() && rest[0] != '\\' && final.back() != '\\') final += '\\';
            if (!rest.empty() && rest[0] == '\\' && final.back() == '\\') final.pop_back();
            return final + rest;
        }
        if (end <= 3) break;
        const size_t cut = p.find_last_of('\\', end - 1);
        if (cut == std::string::npos || cut == 0) break;
        end = cut == 2 && p[1] == ':' ? 3 : cut;
    }
    return path;
}

bool SameOrBelow(const std::string& path, const std::string& folder) {
    std::string p = path, f = folder;
    while (p.size() > 3 && p.back() == '\\') p.pop_back();
    while (f.size() > 3 && f.back() == '\\') f.pop_back();
    if (SameText(p, f)) return true;
    if (f.back() != '\\') f += '\\';
    return p.size() > f.size() && SameText(p.substr(0, f.size()), f);
}

bool RunsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

int StartElevatedCopy(const char* who, const std::string& arguments) {
    wchar_t self[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return esFailed;
    const std::wstring parameters = Wide(arguments);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = self;
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!sys::ShellExecuteExW(&info)) {
        const bool refused = GetLastError() == ERROR_CANCELLED;
        runlog::Failed(who, refused ? std::string("administrator rights were refused")
                                   : std::string(who) + " cannot be started with administrator rights: " +
                                         LastOSErrorText());
        return refused ? esCancelled : esFailed;
    }
    DWORD status = esFailed;
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, INFINITE);
        GetExitCodeProcess(info.hProcess, &status);
        CloseHandle(info.hProcess);
    }
    runlog::Write("the copy with administrator rights ended with", UIntToStr(status));
    return static_cast<int>(status);
}

bool UsersCanWrite(PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!descriptor || !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return true;
    if (!present || !dacl) return true;
    // Twice, in the list's order, where the first entry to speak of a right
    // decides it: for the object itself, and for what it passes on.
    for (const bool passedOn : {false, true}) {
        ACCESS_MASK granted = 0, denied = 0;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* entry = nullptr;
            if (!GetAce(dacl, i, &entry)) return true;
            const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
            const bool applies = passedOn ? (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != 0
                                          : (header->AceFlags & INHERIT_ONLY_ACE) == 0;
            if (!applies) continue;
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) continue;
            // An allowed and a denied entry have the same layout.
            const ACCESS_ALLOWED_ACE* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            if (!IsUsersSid(const_cast<DWORD*>(&ace->SidStart))) continue;
            if (header->AceType == ACCESS_DENIED_ACE_TYPE)
                denied |= ace->Mask & ~granted;
            else
                granted |= ace->Mask & ~denied;
        }
        if (granted & kWriteRights) return true;
    }
    return false;
}

bool UsersCanWritePath(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    const std::wstring wide = LongPath(path);
    if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const bool can = UsersCanWrite(descriptor);
    LocalFree(descriptor);
    return can;
}

bool BelowProgramFiles(const std::string& path) {
    const std::string final = FinalPath(path);
    for (const wchar_t* value : {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramW6432Dir"}) {
        const std::string folder = SystemFolder(value);
        if (folder.empty()) continue;
        const std::string programFiles = FinalPath(folder);
        if (!SameText(final, programFiles) && SameOrBelow(final, programFiles)) return true;
    }
    return false;
}

}  // namespace ostrel
