// The wizard on screens of other scales: a wizard made at 144 dpi and one
// made at 96 dpi that is then told its screen has 144 (WM_DPICHANGED, which
// Wine never sends itself, as Windows does when a window moves to a screen
// of another scale) show every control in the same place and size, on every
// page: those laid out anew and those made after the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "runtime/Status.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/SetupFile.h"
#include "tests/e2e/Wizard.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

// Wine's dpi for the programs started while it is set: both places Wine
// reads it from (the user's desktop settings, the fonts' configuration),
// put back as they were when it goes.
class TLogPixels {
public:
    explicit TLogPixels(DWORD dpi) {
        for (TKey& k : FKeys) {
            DWORD size = sizeof k.Old;
            k.Had = RegGetValueA(k.Root, k.Path, "LogPixels", RRF_RT_REG_DWORD, nullptr, &k.Old, &size) ==
                    ERROR_SUCCESS;
            Set(k, &dpi);
        }
    }
    ~TLogPixels() {
        for (TKey& k : FKeys) Set(k, k.Had ? &k.Old : nullptr);
    }
    TLogPixels(const TLogPixels&) = delete;
    TLogPixels& operator=(const TLogPixels&) = delete;

private:
    struct TKey {
        HKEY Root;
        const char* Path;
        bool Had = false;
        DWORD Old = 0;
    };
    static void Set(const TKey& k, const DWORD* value) {
        HKEY h;
        if (RegCreateKeyExA(k.Root, k.Path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS)
            return;
        if (value)
            RegSetValueExA(h, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof *value);
        else
            RegDeleteValueA(h, "LogPixels");
        RegCloseKey(h);
    }
    TKey FKeys[2] = {{HKEY_CURRENT_USER, "Control Panel\\Desktop"}, {HKEY_CURRENT_CONFIG, "Software\\Fonts"}};
};

// Every window of the wizard below the form: its class, its text and its
// place and size in the form's client area, one line each, sorted.
std::vector<std::string> Layout(HWND form) {
    std::vector<std::string> lines;
    for (HWND w : TDriver::Children(form)) {
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
        char place[64];
        std::snprintf(place, sizeof place, " at %ld,%ld size %ldx%ld", r.left, r.top, r.right - r.left,
                      r.bottom - r.top);
        lines.push_back(TDriver::ClassOf(w) + " \"" + TDriver::Text(w) + "\"" + place);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What the screen shows of a window, one 0x00RRGGBB word a pixel.
std::vector<uint32_t> Pixels(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(mem, bitmap, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The side picture's window: the form's child that holds no others, drawn
// by the program itself.
HWND SidePicture(HWND form) {
    for (HWND w : DirectChildren(form))
        if (TDriver::ClassOf(w) == kOwnClass && !GetWindow(w, GW_CHILD)) return w;
    return nullptr;
}

std::string ClientSize(HWND form) {
    RECT r;
    GetClientRect(form, &r);
    return std::to_string(r.right) + "x" + std::to_string(r.bottom);
}

// The pages a walk shows, from the folder page on: its own, then each Next
// to the last, then Back to the first.
const char* const kWalk[] = {"1", "2", "3", "2", "1", "0"};

class DpiTest : public testing::Test {
protected:
    std::string MakeSetup() {
        std::string path = dir / "setup.exe";
        WriteSetupFile(path, SmallArchive("Dpi Test"));
        return path;
    }
    // Goes to the folder page and then along the walk, taking each page's
    // layout; before the walk, the form's layout is changed as given.
    template <class F>
    std::vector<std::vector<std::string>> Walk(const TWizard& w, F&& beforeTheWalk) {
        w.Press(w.Next);
        EXPECT_TRUE(w.WaitForPage("1"));
        beforeTheWalk();
        std::vector<std::vector<std::string>> pages;
        for (size_t i = 0; i < std::size(kWalk); ++i) {
            if (i > 0) w.Press(i < 3 ? w.Next : w.Back);
            EXPECT_TRUE(w.WaitForPage(kWalk[i]));
            pages.push_back(Layout(w.Form));
            pages.back().insert(pages.back().begin(), "page " + std::string(kWalk[i]) + ", client " + ClientSize(w.Form));
        }
        return pages;
    }
    test::TempDir dir;
};

TEST_F(DpiTest, AWizardToldOfAScreenAt144DpiLaysItselfOutAsOneMadeThere) {
    const std::string setup = MakeSetup();
    std::vector<std::vector<std::string>> made;
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> madePictures;
    {
        TLogPixels dpi(144);
        TSetupRun run(setup, dir.Path());
        ASSERT_TRUE(run.Started());
        TWizard w;
        ASSERT_TRUE(w.Find(run.Driver()));
        made = Walk(w, [&] {
            // What it shows once the screen holds still: the side picture and
            // the folder list with its pictures.
            ASSERT_NE(SidePicture(w.Form), nullptr);
            ASSERT_NE(w.List(), nullptr);
            EXPECT_TRUE(WaitUntil([&] {
                auto before = std::make_pair(Pixels(SidePicture(w.Form)), Pixels(w.List()));
                Sleep(100);
                madePictures = std::make_pair(Pixels(SidePicture(w.Form)), Pixels(w.List()));
                return madePictures == before;
            }));
        });
        TDriver::CloseBox(w.Form);
        EXPECT_EQ(run.Exit(), esCancelled);
    }
    // The wizard at 144 dpi is half as large again as at 96: 463 x 310.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made[0][0], "page 1, client 695x465");

    TSetupRun run(setup, dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    ASSERT_EQ(ClientSize(w.Form), "463x310");
    RECT window, client;
    GetWindowRect(w.Form, &window);
    GetClientRect(w.Form, &client);
    // Where the system would put it: at its top left, its client area as
    // large as the other's (its frame stays as Wine draws it at 96 dpi).
    const RECT suggested{window.left, window.top, window.right - client.right + 695,
                         window.bottom - client.bottom + 465};
    DWORD pid = 0;
    GetWindowThreadProcessId(w.Form, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    // The message's rectangle lies in the wizard's memory, where its window
    // procedure reads it: Wine hands the pointer over as it is.
    void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr));
    const auto toldOf144 = Walk(w, [&] {
        SendMessageA(w.Form, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(remote));
        TDriver::Settle(w.Form);
        RECT now;
        GetWindowRect(w.Form, &now);
        EXPECT_EQ(now.left, suggested.left);
        EXPECT_EQ(now.top, suggested.top);
        EXPECT_EQ(now.right, suggested.right);
        EXPECT_EQ(now.bottom, suggested.bottom);
        // The side picture drawn anew at its new size, the folders' pictures
        // enlarged as the other wizard's: the same pixels once painted.
        EXPECT_TRUE(WaitUntil([&] { return Pixels(SidePicture(w.Form)) == madePictures.first; }, 5000));
        EXPECT_TRUE(WaitUntil([&] { return Pixels(w.List()) == madePictures.second; }, 5000));
    });
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    ASSERT_EQ(toldOf144.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(toldOf144[i].size(), made[i].size()) << made[i][0];
        for (size_t j = 0; j < made[i].size(); ++j) EXPECT_EQ(toldOf144[i][j], made[i][j]) << made[i][0];
    }
    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

}  // namespace
