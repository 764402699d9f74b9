#include "run/SystemSteps.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "desktop/Registry.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"
#include "run/LogFile.h"
#include "run/PathList.h"
#include "runtime/RunLog.h"
#include "runtime/Watchdog.h"

namespace ostrel {

namespace {

const wchar_t* const kUserEnvironment = L"Environment";
const wchar_t* const kMachineEnvironment = L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

HKEY RootOf(const std::string& text) {
    return text == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// A value's type and data as the log keeps them: "-" for none, else the
// type's number, ":" and the data in hex.
std::string DataText(bool there, DWORD type, const std::vector<BYTE>& data) {
    if (!there) return "-";
    static const char kHex[] = "0123456789abcdef";
    std::string text = UIntToStr(type) + ":";
    for (BYTE b : data) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

bool ParseData(const std::string& text, DWORD& type, std::vector<BYTE>& data) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || (text.size() - colon - 1) % 2) return false;
    type = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        type = type * 10 + static_cast<DWORD>(text[i] - '0');
    }
    data.clear();
    for (size_t i = colon + 1; i < text.size(); i += 2) {
        int b = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            b = b * 16 + d;
        }
        data.push_back(static_cast<BYTE>(b));
    }
    return true;
}

// A value as it stands: false when there is none.
bool ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    return true;
}

std::vector<BYTE> TextData(const std::wstring& text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
}

std::wstring DataTextOf(const std::vector<BYTE>& data) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// The data a write stores; false when its value is not of its type.
bool WriteData(const TRegistryWrite& w, DWORD& type, std::vector<BYTE>& data) {
    using format::TRegistryType;
    switch (w.Type) {
        case TRegistryType::rtDword:
        case TRegistryType::rtQword: {
            unsigned long long n = 0;
            const bool hex = w.Value.compare(0, 2, "0x") == 0;
            if (w.Value.size() <= (hex ? 2u : 0u)) return false;
            for (size_t i = hex ? 2 : 0; i < w.Value.size(); ++i) {
                const char c = static_cast<char>(w.Value[i] | (hex ? 0x20 : 0));
                const int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (d < 0 || n > (~0ull - d) / (hex ? 16 : 10)) return false;
                n = n * (hex ? 16 : 10) + static_cast<unsigned>(d);
            }
            const size_t bytes = w.Type == TRegistryType::rtDword ? 4 : 8;
            if (bytes == 4 && n > 0xFFFFFFFFull) return false;
            type = bytes == 4 ? REG_DWORD : REG_QWORD;
            data.assign(reinterpret_cast<const BYTE*>(&n), reinterpret_cast<const BYTE*>(&n) + bytes);
            return true;
        }
        case TRegistryType::rtMulti: {
            type = REG_MULTI_SZ;
            std::wstring all;
            for (size_t at = 0;;) {
                const size_t bar = w.Value.find('|', at);
                all += Wide(w.Value.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
                all += L'\0';
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
            data = TextData(all);  // the list's own end
            return true;
        }
        default:
            type = w.Type == TRegistryType::rtExpand ? REG_EXPAND_SZ : REG_SZ;
            data = TextData(Wide(w.Value));
            return true;
    }
}

// Notes a step in the log before it is done, and among the run's.
bool Log(TInstallLogWriter& log, TDoneSteps& done, TLogStep step, std::string& why) {
    if (!log.Add(step.Kind, step.Value, step.More)) {
        why = "cannot write the install log: " + LastOSErrorText();
        return false;
    }
    done.push_back(std::move(step));
    return true;
}

std::string Failure(const char* what, LONG error) {
    SetLastError(static_cast<DWORD>(error));
    return std::string(what) + ": " + LastOSErrorText();
}

HKEY OpenEnvironment(bool machine, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      machine ? kMachineEnvironment : kUserEnvironment, 0, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

}  // namespace

TSystemFolders UserFolders() {
    TSystemFolders f;
    // As the running program sees it: a 32-bit program on a 64-bit system,
    // the 32-bit programs' folder.
    wchar_t programFiles[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH);
    f.ProgramFiles = n > 0 && n < MAX_PATH ? Narrow(programFiles, static_cast<int>(n)) : std::string("c:\\program files");
    TRegIniFile folders("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer");
    try {
        f.LocalAppData = folders.ReadString("Shell Folders", "Local AppData", "");
        f.StartMenu = folders.ReadString("Shell Folders", "Start Menu", "");
        f.Desktop = folders.ReadString("Shell Folders", "Desktop", "");
    } catch (...) {
    }
    return f;
}

bool WriteRegistryValue(const TRegistryWrite& w, TInstallLogWriter& log, TDoneSteps& done, std::string& why) {
    const std::string root = RootText(w.Machine);
    const HKEY base = RootOf(root);
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
    if (!WriteData(w, type, data)) {
        why = "the registry value " + w.Name + " of " + w.Key + " is not a number: " + w.Value;
        return false;
    }
    // The levels of the key that are missing, outermost first.
    for (size_t cut = w.Key.find('\\');; cut = w.Key.find('\\', cut + 1)) {
        const std::string level = w.Key.substr(0, cut);
        HKEY key = nullptr;
        if (RegOpenKeyExW(base, Wide(level).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
        } else {
            const bool own = cut == std::string::npos && (w.OwnKey || w.Remove == format::TRegistryRemove::rmKey);
            if (!Log(log, done, {TLogKind::lkRegKey, root, {level, own ? "tree" : "empty"}}, why)) return false;
            const LONG made = RegCreateKeyExW(base, Wide(level).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key,
                                              nullptr);
            if (made != ERROR_SUCCESS) {
                why = Failure(("the registry key " + root + "\\" + level + " cannot be made").c_str(), made);
                return false;
            }
            RegCloseKey(key);
        }
        if (cut == std::string::npos) break;
    }
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(base, Wide(w.Key).c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (result != ERROR_SUCCESS) {
        why = Failure(("the registry key " + root + "\\" + w.Key + " cannot be opened").c_str(), result);
        return false;
    }
    const std::wstring name = Wide(w.Name);
    DWORD oldType = 0;
    std::vector<BYTE> old;
    const bool there = ReadValue(key, name, oldType, old);
    const char* remove = w.Remove == format::TRegistryRemove::rmKeep ? "keep" : "value";
    bool ok = Log(log, done, {TLogKind::lkRegValue, root, {w.Key, w.Name, remove, DataText(there, oldType, old)}}, why);
    if (ok) {
        result = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        ok = result == ERROR_SUCCESS;
        if (!ok) why = Failure(("the registry value " + w.Name + " of " + root + "\\" + w.Key).c_str(), result);
    }
    RegCloseKey(key);
    if (ok) runlog::Write("registry value written", root + "\\" + w.Key + "\\" + w.Name);
    return ok;
}

bool ChangeEnvironment(const TEnvironmentWrite& c, TInstallLogWriter& log, TDoneSteps& done, std::string& why) {
    const bool machine = c.Scope == format::TEnvironmentScope::esMachine;
    HKEY key = nullptr;
    if (machine) {
        key = OpenEnvironment(true, KEY_QUERY_VALUE | KEY_SET_VALUE);
    } else if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserEnvironment, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                               nullptr, &key, nullptr) != ERROR_SUCCESS) {
        key = nullptr;
    }
    if (!key) {
        why = "the environment of " + std::string(machine ? "the machine" : "the user") +
              " cannot be changed: " + LastOSErrorText();
        return false;
    }
    const std::wstring name = Wide(c.Name);
    DWORD type = 0;
    std::vector<BYTE> old;
    const bool there = ReadValue(key, name, type, old) && (type == REG_SZ || type == REG_EXPAND_SZ);
    const std::string before = there ? Narrow(DataTextOf(old)) : std::string();
    std::string after = c.Value;
    bool change = true;
    if (c.Action != format::TEnvironmentAction::eaSet)
        after = WithEntry(before, c.Value, c.Action == format::TEnvironmentAction::eaPrepend, change);
    bool ok = true;
    if (change) {
        // A variable stays of its kind; a new one is expandable when it is
        // PATH or holds a variable.
        if (!there) type = SameText(c.Name, "PATH") || c.Value.find('%') != std::string::npos ? REG_EXPAND_SZ : REG_SZ;
        const char* action = format::ActionWord(c.Action);
        ok = Log(log, done,
                 {TLogKind::lkEnvironment, format::ScopeWord(c.Scope),
                  {c.Name, action, c.Value, DataText(there, type, old)}},
                 why);
        const std::vector<BYTE> data = TextData(Wide(after));
        if (ok && RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())) !=
                      ERROR_SUCCESS) {
            ok = false;
            why = "the variable " + c.Name + " cannot be written: " + LastOSErrorText();
        }
        if (ok) runlog::Write("environment changed", c.Name + ": " + c.Value);
    }
    RegCloseKey(key);
    return ok;
}

void AnnounceEnvironment() {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 2000, &answer);
}

void AnnounceAssociations() {
    sys::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

std::string UndoSystemStep(const TLogStep& step) {
    const HKEY base = RootOf(step.Value);
    const std::string& keyText = step.Field(0);
    switch (step.Kind) {
        case TLogKind::lkRegValue: {
            if (step.Field(2) == "keep") return std::string();
            HKEY key = nullptr;
            if (RegOpenKeyExW(base, Wide(keyText).c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
                return std::string();  // gone with its key
            const std::wstring name = Wide(step.Field(1));
            DWORD type = 0;
            std::vector<BYTE> data;
            LONG result = ERROR_SUCCESS;
            if (step.Field(3) == "-") {
                result = RegDeleteValueW(key, name.c_str());
                if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
            } else if (ParseData(step.Field(3), type, data)) {
                result = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
            }
            RegCloseKey(key);
            if (result != ERROR_SUCCESS) return Failure(("the registry value " + step.Field(1)).c_str(), result);
            runlog::Write("registry value taken back", step.Value + "\\" + keyText + "\\" + step.Field(1));
            return std::string();
        }
        case TLogKind::lkRegKey: {
            HKEY key = nullptr;
            if (RegOpenKeyExW(base, Wide(keyText).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
            DWORD subkeys = 0, values = 0;
            const bool known = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(key);
            LONG result = ERROR_SUCCESS;
            if (step.Field(1) == "tree")
                result = RegDeleteTreeW(base, Wide(keyText).c_str());
            else if (known && subkeys == 0 && values == 0)
                result = RegDeleteKeyW(base, Wide(keyText).c_str());
            else
                return std::string();  // another program's values are in it now
            RegDeleteKeyW(base, Wide(keyText).c_str());
            if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
                return Failure(("the registry key " + step.Value + "\\" + keyText).c_str(), result);
            runlog::Write("registry key removed", step.Value + "\\" + keyText);
            return std::string();
        }
        case TLogKind::lkEnvironment: {
            const bool machine = step.Value == "machine";
            HKEY key = OpenEnvironment(machine, KEY_QUERY_VALUE | KEY_SET_VALUE);
            if (!key) return std::string();
            const std::wstring name = Wide(keyText);
            const std::string& entry = step.Field(2);
            DWORD type = 0, beforeType = 0;
            std::vector<BYTE> now, before;
            const bool there = ReadValue(key, name, type, now);
            const bool had = step.Field(3) != "-" && ParseData(step.Field(3), beforeType, before);
            const std::string current = there ? Narrow(DataTextOf(now)) : std::string();
            const std::string earlier = had ? Narrow(DataTextOf(before)) : std::string();
            // Unchanged since this run: the earlier value byte for byte;
            // changed by others since: only this run's entry taken out.
            bool ours = false;
            std::string after = current;
            if (step.Field(1) == "set") {
                ours = current == entry;
            } else {
                bool added = false;
                ours = current == WithEntry(earlier, entry, step.Field(1) == "prepend", added);
                bool removed = false;
                if (!ours) after = WithoutEntry(current, entry, removed);
            }
            LONG result = ERROR_SUCCESS;
            if (!there) {
            } else if (ours && had) {
                result = RegSetValueExW(key, name.c_str(), 0, beforeType, before.data(), static_cast<DWORD>(before.size()));
            } else if (ours || (after.empty() && !had)) {
                result = RegDeleteValueW(key, name.c_str());
            } else if (after != current) {
                const std::vector<BYTE> data = TextData(Wide(after));
                result = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
            }
            RegCloseKey(key);
            if (result != ERROR_SUCCESS) return Failure(("the variable " + keyText).c_str(), result);
            runlog::Write("environment taken back", keyText + ": " + entry);
            return std::string();
        }
        default:
            return std::string();
    }
}

bool RunProgram(const TProgramRun& run, const std::function<void()>& idle, std::string& why) {
    std::string line = "\"" + run.Program + "\"";
    if (!run.Arguments.empty()) line += " " + run.Arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (run.Hidden) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION pi{};
    std::wstring wideLine = Wide(line);
    const std::wstring folder = Wide(ExtractFilePath(run.Program));
    if (!CreateProcessW(Wide(run.Program).c_str(), wideLine.data(), nullptr, nullptr, FALSE,
                        run.Hidden ? CREATE_NO_WINDOW : 0, nullptr, folder.empty() ? nullptr : folder.c_str(), &si,
                        &pi)) {
        why = run.Program + " cannot be started: " + LastOSErrorText();
        return false;
    }
    CloseHandle(pi.hThread);
    runlog::Write("started", line);
    bool ended = true;
    if (run.Wait) {
        ended = false;
        for (DWORD waited = 0; waited < 10 * 60 * 1000 && !ended; waited += 100) {
            ended = WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0;
            watchdog::Beat();
            if (idle) idle();
        }
        DWORD code = 0;
        if (ended && GetExitCodeProcess(pi.hProcess, &code)) runlog::Write("it ended with", UIntToStr(code));
        if (!ended) why = run.Program + " did not end within ten minutes";
    }
    CloseHandle(pi.hProcess);
    return ended;
}

void StartAsUser(const TProgramRun& run, void* owner) {
    // The shell's process runs as the signed-in user, without the rights an
    // elevated setup has: its token starts the program.
    DWORD shellProcess = 0;
    if (HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &shellProcess);
    bool started = false;
    if (shellProcess != 0 && shellProcess != GetCurrentProcessId()) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess);
        HANDLE token = nullptr, primary = nullptr;
        if (process && OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY, &token) &&
            DuplicateTokenEx(token, TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                                        TOKEN_ADJUST_SESSIONID,
                             nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
            std::wstring line = Wide("\"" + run.Program + "\"" + (run.Arguments.empty() ? "" : " " + run.Arguments));
            const std::wstring folder = Wide(ExtractFilePath(run.Program));
            STARTUPINFOW si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            started = CreateProcessWithTokenW(primary, 0, Wide(run.Program).c_str(), line.data(), 0, nullptr,
                                              folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
            if (started) {
                CloseHandle(pi.hThread);
                CloseHandle(pi.hProcess);
                runlog::Write("started as the signed-in user", run.Program);
            }
        }
        if (primary) CloseHandle(primary);
        if (token) CloseHandle(token);
        if (process) CloseHandle(process);
    }
    if (started) return;
    const std::wstring folder = Wide(ExtractFilePath(run.Program));
    sys::ShellExecuteW(static_cast<HWND>(owner), nullptr, Wide(run.Program).c_str(),
                       run.Arguments.empty() ? nullptr : Wide(run.Arguments).c_str(),
                       folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
    runlog::Write("started", run.Program);
}

}  // namespace ostrel
