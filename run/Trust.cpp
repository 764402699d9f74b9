#include "run/Trust.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "platform/WideText.h"

namespace ostrel {

namespace {

// The rights that change a file or a folder: its data (in a folder: new
// files and folders), its entries' removal, its own removal, its
// permissions and its owner.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The permissions of Program Files, without the parts only Windows' own
// installers use: administrators and the system full control, users read
// and run, each passed on to files and folders inside; protected, so that
// nothing is taken from the folder above.
const wchar_t* const kProtection = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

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

// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
std::wstring WithoutLongPrefix(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

std::wstring FinalPathWide(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return WithoutLongPrefix(path);
        }
        path.resize(n + 1);
    }
    return std::wstring();
}

std::wstring ForLongCalls(const std::wstring& path) {
    if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    return full;
}

// A folder's registry value below the system's own key, from the system's
// native view: administrators alone may change it, where the environment's
// %ProgramFiles% is the starting user's to set.
std::wstring SystemFolder(const wchar_t* value) {
    wchar_t folder[MAX_PATH] = L"";
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", value,
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, folder, &size) != ERROR_SUCCESS)
        return std::wstring();
    return folder;
}

}  // namespace

std::string FinalPathOf(HANDLE handle) {
    return Narrow(FinalPathWide(handle));
}

std::wstring LongPath(const std::string& path) {
    return ForLongCalls(Wide(path));
}

std::string FinalPath(const std::string& path) {
    std::wstring p = FullPath(Wide(path));
    while (p.size() > 3 && p.back() == L'\\') p.pop_back();
    std::wstring rest;
    for (;;) {
        HANDLE h = CreateFileW(ForLongCalls(p).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            std::wstring final = FinalPathWide(h);
            CloseHandle(h);
            if (final.empty()) break;
            if (!rest.empty() && final.back() == L'\\') final.pop_back();
            return Narrow(final + rest);
        }
        const size_t cut = p.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut + 1 >= p.size() || p.size() <= 3) break;
        rest = p.substr(cut) + rest;
        p.resize(cut);
        if (p.size() == 2 && p[1] == L':') p += L'\\';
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
    const std::wstring wide = ForLongCalls(Wide(path));
    if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const bool can = UsersCanWrite(descriptor);
    LocalFree(descriptor);
    return can;
}

bool ProtectFolder(const std::string& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtection, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    std::wstring wide = ForLongCalls(Wide(folder));
    const bool set = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
                     SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return set;
}

bool BelowProgramFiles(const std::string& path) {
    const std::string final = FinalPath(path);
    for (const wchar_t* value : {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramW6432Dir"}) {
        const std::wstring folder = SystemFolder(value);
        if (folder.empty()) continue;
        const std::string programFiles = FinalPath(Narrow(folder));
        if (!SameText(final, programFiles) && SameOrBelow(final, programFiles)) return true;
    }
    return false;
}

}  // namespace ostrel
