// What a path is and who may change it (run/Trust.h), and removal that
// follows no link (run/GuardedFolder.h), on real Win32 under Wine. Wine
// keeps no permissions of its own: it makes them from the Unix bits each
// time, so the rule that tells a folder users may change is held against
// security descriptors given as text; a Unix symbolic link stands in for
// a junction.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "run/GuardedFolder.h"
#include "run/Trust.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnixSide.h"

namespace ostrel::test {
namespace {

bool UsersCanWriteSddl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        << GetLastError();
    const bool can = UsersCanWrite(descriptor);
    LocalFree(descriptor);
    return can;
}

TEST(Trust, FoldersUsersMayChangeAreToldByTheirPermissions) {
    const struct {
        const wchar_t* sddl;
        bool usersCanWrite;
        const char* what;
    } cases[] = {
        {L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false, "the protection setup gives"},
        {L"D:PAI(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1849952115-2271400292)(A;OICIIO;GA;;;SY)"
         L"(A;;0x1301bf;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)"
         L"(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
         false, "Program Files"},
        {L"D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;OICIID;0x1200a9;;;BU)"
         L"(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
         true, "a folder made below c:\\ (signed-in users may modify)"},
        {L"D:(A;OICI;0x1301bf;;;BU)", true, "users may modify"},
        {L"D:(A;;FA;;;WD)", true, "everyone full control"},
        {L"D:(A;;0x1200a9;;;WD)(A;;FA;;;BA)", false, "everyone reads"},
        {L"D:(A;;0x4;;;AU)", true, "signed-in users add folders"},
        {L"D:(A;;0x40;;;IU)", true, "interactive users delete entries"},
        {L"D:(A;;WD;;;BU)", true, "users change the permissions"},
        {L"D:(A;;WO;;;BU)", true, "users take it over"},
        {L"D:(A;;SD;;;WD)", true, "everyone deletes it"},
        {L"D:(A;;0x100;;;WD)", false, "everyone sets attributes only"},
        {L"D:", false, "an empty list: nobody"},
        {L"D:(D;;FA;;;WD)(A;;FA;;;WD)", false, "denied before it is allowed"},
        {L"D:(A;;FA;;;WD)(D;;FA;;;WD)", true, "allowed before it is denied"},
        {L"D:(A;;0x1200a9;;;BU)(A;OICIIO;GW;;;BU)", true, "passed on to files made inside"},
        {L"D:(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;BU)", false, "the creator owner's rights"},
        {L"D:(A;;FA;;;S-1-5-21-1-2-3-1001)", false, "one account, not every user"},
        {L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)", false,
         "what Wine makes of rwxr-xr-x"},
        {L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1201bf;;;WD)", true,
         "what Wine makes of rwxrwxrwx"},
    };
    for (const auto& c : cases) EXPECT_EQ(UsersCanWriteSddl(c.sddl), c.usersCanWrite) << c.what;
    // No list of permissions at all ("D:NO_ACCESS_CONTROL", which Wine
    // reads as an empty list): everyone may do everything.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_TRUE(UsersCanWrite(&open));
}

// Wine shows the protection only as far as its Unix bits go: set, it reads
// back as a folder users cannot change; one that others may write reads
// back as one they can, until the bit is gone again.
TEST(Trust, AProtectedFolderReadsBackAsOneUsersCannotChange) {
    TempDir dir;
    const std::string folder = dir / "Protected";
    ASSERT_TRUE(ForceDirectories(folder));
    ASSERT_TRUE(ProtectFolder(folder));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(UsersCanWrite(descriptor));
    LocalFree(descriptor);
    EXPECT_FALSE(UsersCanWritePath(folder));

    ASSERT_TRUE(SetOthersMayWrite(folder, true));
    EXPECT_TRUE(UsersCanWritePath(folder));
    ASSERT_TRUE(SetOthersMayWrite(folder, false));
    EXPECT_FALSE(UsersCanWritePath(folder));
    EXPECT_TRUE(UsersCanWritePath(dir / "no such folder"));
}

TEST(Trust, FinalPathsAreWhatAPathIsNotHowItIsSpelled) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir / "Real\\Inner"));
    ASSERT_TRUE(MakeUnixLink(dir / "Real", dir / "Link"));
    const std::string real = FinalPath(dir / "Real");
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.rfind("\\\\?\\", 0), std::string::npos) << real;
    // Case, a link, the Unix drive's name for the same folder, a name not
    // there yet below it.
    char unixDrive[MAX_PATH * 2];
    const std::string unix = UnixPathOf(dir / "Real");
    ASSERT_FALSE(unix.empty());
    snprintf(unixDrive, sizeof unixDrive, "Z:%s", unix.c_str());
    for (char& c : unixDrive)
        if (c == '/') c = '\\';
    EXPECT_TRUE(SameText(FinalPath(dir / "REAL"), real));
    EXPECT_TRUE(SameText(FinalPath(dir / "Link"), real));
    EXPECT_TRUE(SameText(FinalPath(unixDrive), real)) << unixDrive;
    EXPECT_TRUE(SameText(FinalPath(dir / "Link\\Inner"), real + "\\Inner"));
    EXPECT_TRUE(SameText(FinalPath(dir / "Link\\Not There\\Yet"), real + "\\Not There\\Yet"));
    EXPECT_TRUE(SameText(FinalPath(dir / "Real\\"), real));
}

TEST(GuardedFolder, FilesGoThroughTheirOwnFoldersOnlyNeverThroughALink) {
    TempDir dir;
    const std::string root = dir / "Program";
    const std::string other = dir / "Other";
    ASSERT_TRUE(ForceDirectories(root + "\\plugins"));
    ASSERT_TRUE(ForceDirectories(other));
    for (const std::string& f : {root + "\\a.dll", root + "\\plugins\\b.dll", other + "\\b.dll", other + "\\c.txt"})
        WriteFileBytes(f, TextBytes("data"));
    WriteFileBytes(root + "\\ro.txt", TextBytes("read only"));
    SetFileAttributesA((root + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // A folder and a file of the product replaced by links to another's.
    ASSERT_TRUE(MakeUnixLink(other, root + "\\platforms"));
    ASSERT_TRUE(MakeUnixLink(other + "\\c.txt", root + "\\c.txt"));
    ASSERT_TRUE(MakeUnixLink(dir / "nowhere.txt", root + "\\dangling.txt"));
    struct TRemoveLink {
        std::string link;
        ~TRemoveLink() { RemoveUnixLink(link); }
    } dangling{root + "\\dangling.txt"};

    TGuardedFolder guarded(root);
    EXPECT_FALSE(guarded.IsLink());
    const struct {
        const char* name;
        TRemoved outcome;
    } cases[] = {
        {"a.dll", TRemoved::rdRemoved},         {"plugins\\b.dll", TRemoved::rdRemoved},
        {"ro.txt", TRemoved::rdRemoved},        {"a.dll", TRemoved::rdMissing},
        {"none\\x.dll", TRemoved::rdMissing},   {"platforms\\b.dll", TRemoved::rdRefused},
        {"platforms\\c.txt", TRemoved::rdRefused}, {"c.txt", TRemoved::rdRefused},
        {"plugins", TRemoved::rdMissing},       // a folder is not a file
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(guarded.RemoveFile(c.name, why), c.outcome) << c.name << ": " << why;
    }
    std::string why;
    EXPECT_NE(guarded.RemoveFile("dangling.txt", why), TRemoved::rdRemoved);
    EXPECT_EQ(FolderNames(other), (std::vector<std::string>{"b.dll", "c.txt"}));
    EXPECT_EQ(ReadFileBytes(other + "\\b.dll"), TextBytes("data"));

    // Folders: one that holds something stays, an empty one goes, a link
    // is never taken, nor is a folder that is one itself.
    EXPECT_EQ(guarded.RemoveFolder("platforms", why), TRemoved::rdRefused) << why;
    EXPECT_EQ(guarded.RemoveFolder("plugins", why), TRemoved::rdRemoved) << why;
    EXPECT_EQ(guarded.RemoveFolder("", why), TRemoved::rdInUse) << why;
    EXPECT_TRUE(DirectoryExists(other));
    ASSERT_TRUE(MakeUnixLink(other, dir / "Linked"));
    TGuardedFolder linked(dir / "Linked");
    EXPECT_TRUE(linked.IsLink());
    EXPECT_EQ(linked.RemoveFolder("", why), TRemoved::rdRefused);
    EXPECT_TRUE(DirectoryExists(other));
}

TEST(GuardedFolder, AFileHeldOpenIsInUseAndStays) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir / "Program"));
    WriteFileBytes(dir / "Program\\busy.bin", TextBytes("busy"));
    HANDLE held = CreateFileA((dir / "Program\\busy.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TGuardedFolder guarded(dir / "Program");
    std::string why;
    EXPECT_EQ(guarded.RemoveFile("busy.bin", why), TRemoved::rdInUse);
    EXPECT_FALSE(why.empty());
    CloseHandle(held);
    EXPECT_TRUE(FileExists(dir / "Program\\busy.bin"));
}

}  // namespace
}  // namespace ostrel::test
