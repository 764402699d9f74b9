// What the uninstall tests share: a fixture whose payload gets the packer's
// uninstaller, whose uninstaller copies go to the test's own temporary
// folder and whose leftovers for the next restart are taken back; a second
// product; and small helpers to run programs unattended and watch them.
#pragma once

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/InstallFixture.h"

namespace ostrel::e2e {


inline const char* const kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

// The names of running processes.
inline std::vector<std::string> ProcessNames() {
    std::vector<std::string> names;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return names;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e)) names.push_back(e.szExeFile);
    CloseHandle(snap);
    return names;
}

// The raw value of what is to be removed at the next restart, or none.
inline std::pair<bool, std::vector<char>> PendingRemovals() {
    std::vector<char> data(1 << 16);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &h) != ERROR_SUCCESS) return {false, {}};
    bool there = RegQueryValueExA(h, "PendingFileRenameOperations", nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    data.resize(there ? size : 0);
    return {there, data};
}

// The same as text, the names separated by "|"; lower case.
inline std::string PendingText() {
    std::string text;
    for (char c : PendingRemovals().second) text += c ? static_cast<char>(tolower(static_cast<unsigned char>(c))) : '|';
    return text;
}

// Answers the message box with this caption that has this button; the
// boxes of one run share a caption, so one that is still closing is passed
// over until the next one comes (bounded).
inline bool Answer(const TDriver& driver, const std::string& caption, const std::string& button, std::string* text = nullptr) {
    return WaitUntil([&] { return driver.AnswerMessageBox(caption, button, text, 500); }, 30000);
}

// Closes a handle however the test ends.
struct THandleCloser {
    HANDLE h;
    ~THandleCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

inline std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Runs a program unattended, bounded, watching its top-level windows while
// it runs: its exit status (-1 when it did not end: a box waiting for a
// click, say), and whether any window of it was shown.
struct TWatchedRun {
    long Status = -1;
    bool Window = false;
};
inline TWatchedRun RunWatched(const std::string& program, const std::string& folder, const std::string& arguments) {
    TWatchedRun result;
    TSetupRun run(program, folder, arguments);
    if (!run.Started()) return result;
    for (int waited = 0; waited < 30000; waited += 20) {
        if (!run.Driver().TopWindows().empty()) result.Window = true;
        result.Status = run.Exit(20);
        if (result.Status >= 0) break;
    }
    return result;
}

inline std::string TextOf(const std::string& file) {
    const test::Bytes b = test::ReadFileBytes(file);
    return std::string(b.begin(), b.end());
}

class UninstallTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // Without a unist.exe of its own, the payload gets the packer's.
        DeleteFileA((dir / "payload\\unist.exe").c_str());
        // The uninstaller's copy goes to the test's own temporary folder.
        ForceDirectories(temp);
        for (const char* name : {"TEMP", "TMP"}) {
            char old[MAX_PATH] = "";
            GetEnvironmentVariableA(name, old, MAX_PATH);
            FOldEnv.push_back({name, old});
            SetEnvironmentVariableA(name, temp.c_str());
        }
        FPending = PendingRemovals();
    }
    void TearDown() override {
        for (const auto& [name, value] : FOldEnv) SetEnvironmentVariableA(name, value.c_str());
        // What the runs left for the next restart is taken back.
        HKEY h;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &h) == ERROR_SUCCESS) {
            if (FPending.first)
                RegSetValueExA(h, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                               reinterpret_cast<const BYTE*>(FPending.second.data()),
                               static_cast<DWORD>(FPending.second.size()));
            else
                RegDeleteValueA(h, "PendingFileRenameOperations");
            RegCloseKey(h);
        }
        if (FOtherPacked) {
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
                HKEY key;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
                    continue;
                RegDeleteTreeA(key, (other + " Uninstall").c_str());
                RegCloseKey(key);
            }
            SHFILEOPSTRUCTA op{};
            const std::string from = otherProgram + '\0';
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_NO_UI;
            SHFileOperationA(&op);
        }
        InstallTest::TearDown();
    }
    // The payload's files (the uninstaller is the packer's).
    std::vector<std::string> PayloadFiles() const { return {title + ".exe", title + ".hlp", "big.bin", "readme.txt"}; }
    long SilentInstall(const std::string& arguments = "/S") {
        TSetupRun run(Pack(), dir.Path(), arguments);
        EXPECT_TRUE(run.Started());
        return run.Exit(60000);
    }
    // No copy of the uninstaller runs any more (bounded wait).
    static bool CopiesEnded() {
        return WaitUntil(
            [] {
                for (const std::string& name : ProcessNames())
                    if (Lower(name).rfind("ostrel-unist-", 0) == 0) return false;
                return true;
            },
            30000);
    }
    // The shortcuts and the entry that setup makes, all gone.
    void ExpectNoShortcutsAndNoEntry() {
        EXPECT_FALSE(DirectoryExists(Group()));
        EXPECT_FALSE(FileExists(DesktopLink()));
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
    }

    // The setup file of a second product, "Other Test", whose payload has a
    // readme.txt of its own; its entry goes when the test ends.
    std::string PackOther() {
        FOtherPacked = true;
        const std::string payload = dir / "payload-other";
        ForceDirectories(payload);
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (payload + "\\" + other + ".exe").c_str(), FALSE);
        test::WriteFileBytes(payload + "\\" + other + ".hlp", test::TextBytes("other help\r\n"));
        test::WriteFileBytes(payload + "\\readme.txt", test::TextBytes("the other's read me\r\n"));
        const std::string setup = dir / "other-setup.exe";
        EXPECT_TRUE(PackSetupFile(other, setup, payload));
        return setup;
    }
    std::string OtherEntryKey() const { return std::string(kUninstall) + other + " Uninstall"; }
    // Runs an installed uninstaller unattended with these arguments; its status.
    long SilentRemoval(const std::string& folder, const std::string& arguments = "/S") {
        TSetupRun un(folder + "\\unist.exe", folder, arguments);
        EXPECT_TRUE(un.Started());
        const long status = un.Exit(30000);
        EXPECT_TRUE(CopiesEnded());
        return status;
    }

    // The uninstaller built here, beside the stub's folder.
    static std::string BuiltUninstaller() {
        const std::string stub = StubPath();
        const std::string build = stub.substr(0, stub.find_last_of("\\/"));
        return build.substr(0, build.find_last_of("\\/")) + "\\uninstall\\ostrel-unist.exe";
    }
    // Nothing of the install is left once the uninstaller and its copy
    // have ended: the folder, the shortcuts, the entry.
    void ExpectAllGone(const std::string& folder) {
        EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(folder); })) << testing::PrintToString(test::FolderNames(folder));
        ExpectNoShortcutsAndNoEntry();
    }

    const std::string temp = dir / "temp";
    const std::string other = "Other Test";
    const std::string otherProgram = kRoot + other;

private:
    std::vector<std::pair<const char*, std::string>> FOldEnv;
    std::pair<bool, std::vector<char>> FPending;
    bool FOtherPacked = false;
};

}  // namespace ostrel::e2e
