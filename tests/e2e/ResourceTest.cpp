// The setup file's version information and icon as Windows itself reads
// them (version.dll, the resource loader, the shell's icon extraction): texts
// in any script, the fixed versions, the icon group and its images; and a
// setup file built with --icon installs as any other.
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "archive/pe/PeResources.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixture.h"
#include "tests/e2e/SetupFile.h"
#include "tests/e2e/Wizard.h"
#include "tests/support/IconFile.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

std::wstring Wide(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// The program's version resource as version.dll gives it.
struct TVersionOf {
    std::vector<uint8_t> Block;
    explicit TVersionOf(const std::string& path) {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(Wide(path).c_str(), &handle);
        if (!size) return;
        Block.resize(size);
        if (!GetFileVersionInfoW(Wide(path).c_str(), 0, size, Block.data())) Block.clear();
    }
    std::wstring Text(const std::string& name) {
        wchar_t* value = nullptr;
        UINT length = 0;
        if (Block.empty() || !VerQueryValueW(Block.data(), Wide("\\StringFileInfo\\040904B0\\" + name).c_str(),
                                             reinterpret_cast<void**>(&value), &length))
            return L"(none)";
        return std::wstring(value, length && !value[length - 1] ? length - 1 : length);
    }
    const VS_FIXEDFILEINFO* Fixed() {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (Block.empty() || !VerQueryValueW(Block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
            length < sizeof *fixed)
            return nullptr;
        return fixed;
    }
    DWORD Translation() {
        DWORD* value = nullptr;
        UINT length = 0;
        if (Block.empty() ||
            !VerQueryValueW(Block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&value), &length) ||
            length < 4)
            return 0;
        return *value;
    }
};

// The icon group as the resource loader finds it, and the images it names
// made into icons: how many became icons.
int IconsLoaded(const std::string& path) {
    HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return -1;
    int made = 0;
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    auto* dir = group ? static_cast<BYTE*>(LockResource(LoadResource(module, group))) : nullptr;
    // GRPICONDIR: a count at 4, then 14-byte entries with the width first
    // and the RT_ICON id last.
    const int count = dir ? dir[4] | dir[5] << 8 : 0;
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = dir + 6 + 14 * i;
        const int size = entry[0] ? entry[0] : 256, id = entry[12] | entry[13] << 8;
        HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        if (!image) continue;
        HICON icon =
            CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(module, image))),
                                     SizeofResource(module, image), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        if (icon) {
            ++made;
            DestroyIcon(icon);
        }
    }
    // The loader picks one of them for a size asked.
    if (dir && !LookupIconIdFromDirectoryEx(dir, TRUE, 32, 32, LR_DEFAULTCOLOR)) made = -2;
    FreeLibrary(module);
    return made;
}

UINT ShellIconCount(const std::string& path) {
    return ExtractIconExW(Wide(path).c_str(), -1, nullptr, nullptr, 0);
}

}  // namespace

TEST(SetupResourcesOnWindows, TextsInAnyScriptIconAndVersions) {
    test::TempDir dir;
    format::TVersionInfo v;
    v.ProductName = "Кириллица 日本語 🦊";
    v.ProductVersion = "2.10.0.7";
    v.Company = "株式会社 Ostrel 🚀";
    v.FileDescription = "Кириллица Setup";
    v.Copyright = "© 2026";
    v.OriginalFilename = "日本語-setup.exe";
    const test::Bytes icon = test::IconFile({16, 32, 48});
    const std::string program = dir / "resources.exe";
    test::WriteFileBytes(program, format::WithResources(test::ReadFileBytes(StubPath()), &v, &icon));

    TVersionOf read(program);
    ASSERT_FALSE(read.Block.empty()) << GetLastError();
    EXPECT_EQ(read.Text("ProductName"), Wide(v.ProductName));
    EXPECT_EQ(read.Text("CompanyName"), Wide(v.Company));
    EXPECT_EQ(read.Text("FileDescription"), Wide(v.FileDescription));
    EXPECT_EQ(read.Text("ProductVersion"), L"2.10.0.7");
    EXPECT_EQ(read.Text("FileVersion"), L"2.10.0.7");
    EXPECT_EQ(read.Text("LegalCopyright"), Wide(v.Copyright));
    EXPECT_EQ(read.Text("OriginalFilename"), Wide(v.OriginalFilename));
    EXPECT_EQ(read.Translation(), 0x04B00409u);
    const VS_FIXEDFILEINFO* fixed = read.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x0002000Au);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000007u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x0002000Au);

    EXPECT_EQ(IconsLoaded(program), 3);
    EXPECT_EQ(ShellIconCount(program), 1u);
}

// A setup file built with --icon: its version information and icon as
// Windows reads them, and it installs as any other.
TEST_F(InstallTest, WithAnIconAndVersionInformationItInstallsTheSame) {
    test::WriteFileBytes(dir / "app.ico", test::IconFile({16, 32}));
    const std::string setup = Pack(StubPath(), "--icon \"" + dir / "app.ico" + "\"");
    TVersionOf read(setup);
    EXPECT_EQ(read.Text("ProductName"), Wide(title));
    EXPECT_EQ(read.Text("FileDescription"), Wide(title + " Setup"));
    EXPECT_EQ(read.Text("CompanyName"), L"Ostrel Computers Ltd");
    EXPECT_EQ(read.Text("OriginalFilename"), L"setup.exe");
    EXPECT_EQ(read.Text("ProductVersion"), L"(none)");
    EXPECT_EQ(IconsLoaded(setup), 2);
    EXPECT_EQ(ShellIconCount(setup), 1u);

    EXPECT_EQ(InstallThroughTheWizard(setup), 0);
    ExpectDefaultInstall();
}
