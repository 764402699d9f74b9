// What each thing an install does per file costs on this system (under
// Wine, a call into the system may be a round trip to its server): the
// file written straight to its name; written under a temporary name and
// renamed; the install log's line before it; the look-ups the restore makes
// before it writes (is there a file, its age, what kind, read-only); and the
// date set. Prints microseconds per file for each, over FILES files of SIZE
// bytes in a fresh folder.
//
//   file_steps [FOLDER] [FILES] [SIZE]   (default: .\file-steps, 3000, 4096)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Name(const std::wstring& folder, const wchar_t* prefix, int i) {
    return folder + L"\\" + prefix + std::to_wstring(i) + L".dat";
}

bool WriteNew(const std::wstring& path, const std::vector<char>& data, bool setDate) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != 0;
    if (setDate) {
        FILETIME t{0x12345678, 0x01D00000};
        SetFileTime(h, nullptr, nullptr, &t);
    }
    CloseHandle(h);
    return ok;
}

// The look-ups the restore makes before a file: exists, age, kind, read-only.
void LookUps(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    GetFileAttributesW(path.c_str());
    GetFileAttributesW(path.c_str());
}

void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.cFileName[0] != L'.') DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string base = argc > 1 ? argv[1] : ".\\file-steps";
    const int files = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int size = argc > 3 ? std::atoi(argv[3]) : 4096;
    const std::wstring folder(base.begin(), base.end());
    const std::vector<char> data(static_cast<size_t>(size), 'x');
    const std::string line(60, 'l');

    struct TCase {
        const char* what;
        bool temp, log, lookUps, date;
    };
    const TCase cases[] = {
        {"written to its name", false, false, false, false},
        {"+ its date set", false, false, false, true},
        {"+ the look-ups before it", false, false, true, true},
        {"+ a log line before it", false, true, true, true},
        {"+ a temporary name, renamed", true, true, true, true},
    };
    std::printf("%d files of %d bytes in %s\n%-34s %12s\n", files, size, base.c_str(), "per file", "microseconds");
    for (const TCase& c : cases) {
        Remove(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
        HANDLE log = c.log ? CreateFileW((folder + L"\\run.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
        const auto start = Clock::now();
        for (int i = 0; i < files; ++i) {
            const std::wstring target = Name(folder, L"f", i);
            if (c.lookUps) LookUps(target);
            if (log != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            }
            const std::wstring path = c.temp ? Name(folder, L"~tmp", i) : target;
            if (!WriteNew(path, data, c.date)) {
                std::printf("cannot write %ls\n", path.c_str());
                return 1;
            }
            if (c.temp) MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / files;
        if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
        std::printf("%-34s %12.1f\n", c.what, us);
    }
    Remove(folder);
    return 0;
}
