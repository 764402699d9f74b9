/*
 * Makes setup files in two ways: PackSetupFile runs the packer as a child process over a payload
 * folder, while WriteSetupFile joins the bytes itself, so a test can choose the archive and offset
 * freely.
 */
#include "tests/e2e/SetupFile.h"

#include <windows.h>

namespace ostrel::e2e {

std::string StubPath() {
    return OSTREL_STUB_PATH;
}

std::string Stub64Path() {
#ifdef OSTREL_STUB64_PATH
    return OSTREL_STUB64_PATH;
#else
    return std::string();
#endif
}

test::Bytes SmallArchive(const std::string& title) {
    test::Bytes data = test::TextBytes("hello from the archive\r\n");
    // Packed DOS form, date in the high word: 0x5A2B is 45 years after 1980, month 1, day 11;
    // 0x6000 is hour 12.
    const int32_t dateTime = 0x5A2B6000;  // 2025-01-11 12:00:00
    return test::ArchiveBuilder()
        .Header(title, static_cast<int32_t>(data.size()), 1)
        .FileList({{"readme.txt", dateTime, data.size()}})
        .Entry("readme.txt", dateTime, data)
        .End()
        .Data();
}

std::string PackPath() {
    return OSTREL_PACK_PATH;
}

bool PackSetupFile(const std::string& title, const std::string& out, const std::string& payload,
                   const std::string& stub, const std::string& options) {
    // Options go in unquoted so that one string can carry several arguments.
    std::string cmd = "\"" OSTREL_PACK_PATH "\" build -q -t \"" + title + "\" -o \"" + out + "\" --stub \"" + stub +
                      "\" " + (options.empty() ? std::string() : options + " ") + "\"" + payload + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Stays 1 on a timeout, so a packer killed after 60 seconds counts as failed.
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

void WriteSetupFile(const std::string& path, const test::Bytes& archive, const int32_t* trailer) {
    test::Bytes file = test::ReadFileBytes(StubPath());
    // Taken before the archive is appended, while the size still equals the archive's start.
    auto offset = static_cast<uint32_t>(trailer ? *trailer : static_cast<int32_t>(file.size()));
    file.insert(file.end(), archive.begin(), archive.end());
    // Low byte first: 0x00012345 is written as 45 23 01 00.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    test::WriteFileBytes(path, file);
}

}  // namespace ostrel::e2e
