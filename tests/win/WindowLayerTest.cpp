// The window layer: forms from control tables, the lazily made windows of
// notebook pages, events, key preview, the default error display, and the
// layout at a screen of another dpi.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win/Dialogs.h"
#include "platform/win/Forms.h"

namespace ostrel::test {
namespace {

// The tests build real forms from one shared description and control table, then compare the
// objects with what Windows reports for their windows. A form owns controls that are looked up by
// name, and controls on a notebook page have no window until that page is first shown. Clicks and
// keys are sent as window messages, so they take the usual route to the handlers. The last tests
// cover error text, bitmap copying and the pictures linked into the program. Places and sizes in
// the tables are unscaled, so expected values go through Scale.
const TFormDesc kDesc{"Layer test", 200, 150, biSystemMenu | biMinimize, true};
// The third field names the parent, and null means the form itself; parents stand before their
// children here. Row order also sets the stacking, with Button1 on top because it comes first.
const TControlRow kRows[] = {
    {Make<TButton>, "Button1", nullptr, 6, 120, 67, 25, "&Cancel"},
    {Make<TNotebook>, "Notebook1", nullptr, 10, 10, 180, 100},
    {Make<TPage>, "Page0", "Notebook1", 0, 0, 0, 0, "0"},
    {Make<TPage>, "Page1", "Notebook1", 0, 0, 0, 0, "1"},
    {Make<TLabel>, "Label1", "Page0", 32, 24, 0, 0, "welcome", 16, clPurple, clParentColor, roBold},
    {Make<TPanel>, "Panel1", "Page1", 8, 8, 150, 80, nullptr, 0, clParentColor, clParentColor,
     roOuterLowered | roInnerRaised},
    {Make<TCheckBox>, "CheckBox1", "Panel1", 4, 4, 120, 17, "check", 0, clParentColor, clParentColor, roChecked},
    {Make<TProgressBar>, "ProgressBar1", "Panel1", 4, 30, 120, 20},
};

// Gives lookups of different kinds one common signature, so that they can sit in a table as plain
// function pointers.
template <class T>
TControl* FindAs(const TForm& form, const char* name) {
    return form.Find<T>(name);
}

// A form finds a control as its own kind or as any of its bases, and as no
// other kind; a window's object is found as the form it is.
TEST(Form, FindChecksTheKindAlongItsBases) {
    TForm form(nullptr, kDesc, kRows);
    const struct {
        const char* Name;
        TControl* (*Find)(const TForm&, const char*);
        bool Found;
    } cases[] = {
        {"Label1", FindAs<TLabel>, true},
        {"Label1", FindAs<TCustomLabel>, true},
        {"Label1", FindAs<TControl>, true},
        {"Label1", FindAs<TButton>, false},
        {"Label1", FindAs<TForm>, false},
        {"Notebook1", FindAs<TNotebook>, true},
        {"Notebook1", FindAs<TPage>, false},
        {"Page0", FindAs<TPage>, true},
        {"Page0", FindAs<TNotebook>, false},
        {"Panel1", FindAs<TPanel>, true},
        {"CheckBox1", FindAs<TCheckBox>, true},
        {"CheckBox1", FindAs<TButton>, false},
        {"ProgressBar1", FindAs<TProgressBar>, true},
        {"ProgressBar1", FindAs<TCustomItemList>, false},
        {"Missing", FindAs<TControl>, false},
    };
    for (const auto& c : cases) {
        TControl* found = c.Find(form, c.Name);
        EXPECT_EQ(found != nullptr, c.Found) << c.Name;
        if (found) {
            // Asking for a base kind must give the very same control, not just one that matches.
            EXPECT_EQ(found, form.FindControl(c.Name)) << c.Name;
        }
    }
    // Goes from the window handle back to its object, and a null object passes through the cast as
    // null.
    EXPECT_EQ(ControlCast<TForm>(TControl::FromHandle(form.Handle())), &form);
    EXPECT_EQ(ControlCast<TForm>(nullptr), nullptr);
}

TEST(Form, TableGivesKindsPlacesAndSettings) {
    TForm form(nullptr, kDesc, kRows);
    auto* label = form.Find<TLabel>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(form.Find<TButton>("Label1"), nullptr);  // another kind
    EXPECT_EQ(label->Left(), Scale(32));
    EXPECT_EQ(label->Top(), Scale(24));
    EXPECT_TRUE(label->Font().Bold());
    // Unlike the position, the font height is taken from the row without scaling.
    EXPECT_EQ(label->Font().Height(), 16);
    EXPECT_EQ(label->Font().Color(), clPurple);
    // The row gives a width of 0, so any width must come from measuring the text.
    EXPECT_GT(label->Width(), 0);  // sized to its text
    EXPECT_TRUE(form.Find<TCheckBox>("CheckBox1")->Checked());
    EXPECT_EQ(form.Find<TPanel>("Panel1")->BevelOuter, bvLowered);
    EXPECT_EQ(form.Find<TPanel>("Panel1")->BevelInner, bvRaised);
    // The button's row names no font, so this is the one it gets by default.
    EXPECT_EQ(form.Find<TControl>("Button1")->Font().Name(), "MS Sans Serif");
    RECT client;
    // The window is made on demand, and GetClientRect needs one.
    form.HandleNeeded();
    GetClientRect(form.Handle(), &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height. The
    // description therefore sizes the inside of the form, without its border and caption.
    EXPECT_EQ(client.right, Scale(200));
    EXPECT_EQ(client.bottom, Scale(150));
}

TEST(Form, FixedLabelWithItsOwnFontKeepsItsSize) {
    // The row's font height must not stretch a fixed, word-wrapped label to
    // one line of its text.
    const TControlRow rows[] = {{Make<TLabel>, "Label1", nullptr, 60, 20, 121, 74, "HELLO THERE AND MORE WORDS", 32,
                                 clRed, clParentColor, roFixedSize | roWordWrap | roCenter | roBold}};
    TForm form(nullptr, kDesc, rows);
    auto* label = form.Find<TLabel>("Label1");
    EXPECT_EQ(label->Width(), Scale(121));
    EXPECT_EQ(label->Height(), Scale(74));
    EXPECT_EQ(label->Font().Height(), 32);
}

TEST(Form, PagesGetTheirWindowsWhenFirstShown) {
    TForm form(nullptr, kDesc, kRows);
    int shows = 0;
    form.OnShow = [&](TObject*) { ++shows; };
    auto* book = form.Find<TNotebook>("Notebook1");
    auto* check = form.Find<TCheckBox>("CheckBox1");
    form.Show();
    EXPECT_EQ(shows, 1);
    // Pages are known by their caption, "0", and not by the control name Page0.
    EXPECT_EQ(book->ActivePage(), "0");
    EXPECT_TRUE(form.Find<TLabel>("Label1")->HandleAllocated());
    // CheckBox1 sits in Panel1 on Page1, which has not been shown yet.
    EXPECT_FALSE(check->HandleAllocated());
    book->SetActivePage("1");
    EXPECT_EQ(book->ActivePage(), "1");
    EXPECT_TRUE(check->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(check->Handle()));
    // Leaving a page hides its windows but does not destroy them.
    EXPECT_FALSE(IsWindowVisible(form.Find<TLabel>("Label1")->Handle()));
    // The row's checked setting was stored before there was a window, so it has to be passed on
    // when the window is made.
    EXPECT_EQ(SendMessageA(check->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    form.Hide();
    form.Show();
    // The event fires each time the form is shown, not just the first time.
    EXPECT_EQ(shows, 2);

    // Later siblings lie beneath earlier ones until brought to the front.
    HWND button = form.Find<TButton>("Button1")->Handle(), bookWnd = book->Handle();
    // GW_CHILD returns the child at the top of the stacking order.
    EXPECT_EQ(GetWindow(form.Handle(), GW_CHILD), button);
    book->BringToFront();
    EXPECT_EQ(GetWindow(form.Handle(), GW_CHILD), bookWnd);
}

TEST(Form, ClicksKeyPreviewAndErrorsReachTheirHandlers) {
    TForm form(nullptr, kDesc, kRows);
    auto* button = form.Find<TButton>("Button1");
    std::vector<std::string> errors;
    Application.OnException = [&](const std::exception& e) { errors.push_back(ErrorDisplayText(e)); };
    int clicks = 0;
    button->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, button);
        // The first click shows the normal path; the second throws, and the error must end in
        // Application.OnException and not escape through the window procedure.
        if (++clicks == 2) throw EInOutError(2);
    };
    form.Show();
    // SendMessage returns only after the click is handled, so the counts can be checked at once.
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "File not found.");

    // Key preview: the form sees a key of its control first and may eat it.
    std::vector<WORD> keys;
    form.OnKeyDown = [&](TObject*, WORD& key) {
        keys.push_back(key);
        // Setting the key to 0 is how a handler eats it.
        if (key == VK_F2) key = 0;
    };
    int buttonKeys = 0;
    button->OnKeyDown = [&](TObject*, WORD&) { ++buttonKeys; };
    // These are posted, so they wait in the queue and arrive in order when ProcessMessages runs.
    PostMessageA(button->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
    PostMessageA(button->Handle(), WM_KEYDOWN, VK_F2, 0);
    Application.ProcessMessages();
    EXPECT_EQ(keys, (std::vector<WORD>{VK_CONTROL, VK_F2}));
    // Only the Control key gets through; F2 was eaten by the form.
    EXPECT_EQ(buttonKeys, 1);
    // The handler refers to the local errors list, while Application lives on after this test.
    Application.OnException = nullptr;
}

// A form told that its screen has another dpi (as Windows tells a window
// moved to a screen of another scale) takes the place the system suggests,
// lays every control out at the new scale (an auto-sized text measured
// again with its font made for that dpi) and keeps the focus; told of 96
// dpi again, it is exactly as it was made.
TEST(Form, AScreenOfAnotherDpiScalesTheLayoutAndBackAgain) {
    TForm form(nullptr, kDesc, kRows);
    form.Show();
    form.Find<TNotebook>("Notebook1")->SetActivePage("1");
    auto* check = form.Find<TCheckBox>("CheckBox1");
    check->SetFocus();
    auto* label = form.Find<TLabel>("Label1");
    const char* const fixed[] = {"Button1", "Notebook1", "Page0", "Page1", "Panel1", "CheckBox1", "ProgressBar1"};
    auto bounds = [&](const char* name) {
        TControl* c = form.FindControl(name);
        return std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()};
    };
    auto fontHeight = [](TControl* c) {
        LOGFONTW lf{};
        GetObjectW(c->Font().Handle(), sizeof lf, &lf);
        return lf.lfHeight;
    };
    std::vector<std::vector<int>> made;
    for (const char* name : fixed) made.push_back(bounds(name));
    const std::vector<int> madeLabel = bounds("Label1");
    RECT madeWindow;
    GetWindowRect(form.Handle(), &madeWindow);
    ASSERT_EQ(label->Dpi(), 96);

    const RECT suggested{40, 30, 40 + 320, 30 + 260};
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now;
    GetWindowRect(form.Handle(), &now);
    EXPECT_TRUE(EqualRect(&now, &suggested));
    for (size_t i = 0; i < std::size(fixed); ++i) {
        SCOPED_TRACE(fixed[i]);
        std::vector<int> scaled;
        for (int v : made[i]) scaled.push_back(MulDiv(v, 144, 96));
        EXPECT_EQ(bounds(fixed[i]), scaled);
        TControl* c = form.FindControl(fixed[i]);
        EXPECT_EQ(c->Dpi(), 144);
        if (!c->HandleAllocated()) continue;
        RECT r;
        GetWindowRect(c->Handle(), &r);
        MapWindowPoints(nullptr, GetParent(c->Handle()), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right - r.left, r.bottom - r.top}), scaled);
    }
    EXPECT_EQ(fontHeight(label), -24);  // 16 pixels at 96 dpi
    EXPECT_EQ(fontHeight(check), -MulDiv(11, 144, 96));
    EXPECT_EQ(label->Left(), MulDiv(32, 144, 96));
    EXPECT_EQ(label->Top(), MulDiv(24, 144, 96));
    HDC screen = GetDC(nullptr);
    {
        TCanvas measure(screen);
        measure.Font.Assign(label->Font());
        EXPECT_EQ(label->Width(), measure.TextWidth("welcome"));
        EXPECT_EQ(label->Height(), measure.TextHeight("welcome"));
    }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(GetFocus(), check->Handle());

    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&madeWindow));
    GetWindowRect(form.Handle(), &now);
    EXPECT_TRUE(EqualRect(&now, &madeWindow));
    for (size_t i = 0; i < std::size(fixed); ++i) EXPECT_EQ(bounds(fixed[i]), made[i]) << fixed[i];
    EXPECT_EQ(bounds("Label1"), madeLabel);
    EXPECT_EQ(fontHeight(label), -16);
    EXPECT_EQ(GetFocus(), check->Handle());

    // Laid out for another dpi without a suggestion (a window that opens on
    // a screen of its own dpi), the form keeps its place on the screen.
    form.ChangeDpi(120);
    GetWindowRect(form.Handle(), &now);
    EXPECT_EQ(now.left, madeWindow.left);
    EXPECT_EQ(now.top, madeWindow.top);
    EXPECT_EQ(form.Width(), MulDiv(madeWindow.right - madeWindow.left, 120, 96));
    EXPECT_EQ(bounds("Button1"), (std::vector<int>{MulDiv(made[0][0], 120, 96), MulDiv(made[0][1], 120, 96),
                                                   MulDiv(made[0][2], 120, 96), MulDiv(made[0][3], 120, 96)}));
}

TEST(ErrorDisplay, AddsAFullStopOnlyWhenMissing) {
    EXPECT_EQ(ErrorDisplayText(Exception("Disk full")), "Disk full.");
    EXPECT_EQ(ErrorDisplayText(Exception("done.")), "done.");
    // A code without a text of its own falls back to its number, and the full stop is added there
    // too.
    EXPECT_EQ(ErrorDisplayText(EInOutError(1234)), "I/O error 1234.");
}

TEST(Canvas, BrushCopyReplacesTheKeyColour) {
    TBitmap source;
    source.SetSize(4, 2);
    RECT all{0, 0, 4, 2};
    source.Canvas().Brush.Color = clBlue;
    source.Canvas().FillRect(all);
    // One red pixel in a blue picture: red must survive the copy while blue, the key, is replaced.
    SetPixel(source.Canvas().Handle(), 1, 0, RGB(255, 0, 0));
    TBitmap target;
    target.Assign(source);
    // The target's brush supplies the replacement colour. The target starts as a copy of the
    // source, so white can come only from BrushCopy.
    target.Canvas().Brush.Color = clWhite;
    target.Canvas().BrushCopy(all, source, all, clBlue);
    EXPECT_EQ(target.Canvas().Pixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(target.Canvas().Pixel(1, 0), RGB(255, 0, 0));
    // The last pixel of the 4 by 2 picture shows that the copy reaches the right and bottom edges.
    EXPECT_EQ(target.Canvas().Pixel(3, 1), RGB(255, 255, 255));
}

// A picture drawn for another dpi is enlarged pixel by pixel: every pixel
// drawn is one of the picture's own colours (none blended, so it stays
// sharp), the corners are the picture's corners, and at 96 and 192 dpi each
// pixel is the one it stands for.
TEST(Canvas, DrawAtAnotherDpiCopiesWholePixels) {
    TBitmap source;
    source.SetSize(4, 4);
    std::vector<COLORREF> colours;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            colours.push_back(RGB(x * 60, y * 60, 255 - (x + y) * 20));
            SetPixelV(source.Canvas().Handle(), x, y, colours.back());
        }
    for (int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(dpi);
        const int size = MulDiv(4, dpi, 96);
        TBitmap target;
        target.SetSize(size + 2, size + 2);
        RECT all{0, 0, size + 2, size + 2};
        target.Canvas().Brush.Color = clWhite;
        target.Canvas().FillRect(all);
        target.Canvas().Draw(1, 1, source, dpi);
        TCanvas& t = target.Canvas();
        EXPECT_EQ(t.Pixel(1, 1), colours[0]);
        EXPECT_EQ(t.Pixel(size, size), colours[15]);
        EXPECT_EQ(t.Pixel(size + 1, size + 1), RGB(255, 255, 255));  // nothing drawn beyond the size
        EXPECT_EQ(t.Pixel(0, 0), RGB(255, 255, 255));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const COLORREF c = t.Pixel(1 + x, 1 + y);
                EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << x << "," << y;
                if (dpi % 96 == 0) EXPECT_EQ(c, colours[(y / (dpi / 96)) * 4 + x / (dpi / 96)]) << x << "," << y;
            }
    }
}

TEST(Pictures, EverySetHasItsSizesAndKey) {
    struct Case {
        const char* name;
        int height, height95;
    } cases[] = {{"NFC_FLOPPY", 11, 14},     {"NFC_HARD", 11, 14},         {"NFC_NETWORK", 11, 15},
                 {"NFC_CDROM", 11, 15},      {"NFC_RAM", 11, 14},          {"NFC_CLOSEDFOLDER", 15, 14},
                 {"NFC_OPENFOLDER", 15, 14}, {"NFC_CURRENTFOLDER", 15, 14}};
    for (const Case& c : cases)
        for (bool second : {false, true}) {
            // Each picture comes in two sets told apart by the ending: NFC_FLOPPY is 11 high and
            // NFC_FLOPPY95 is 14.
            std::string name = std::string(c.name) + (second ? "95" : "");
            SCOPED_TRACE(name);
            // A null module means the running program, so the pictures must be linked into the
            // test itself.
            HRSRC res = FindResourceA(nullptr, name.c_str(), reinterpret_cast<LPCSTR>(RT_BITMAP));
            ASSERT_NE(res, nullptr);
            // A bitmap resource has no file header, so its data starts directly with the info
            // header.
            auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(nullptr, res)));
            EXPECT_EQ(info->biBitCount, 4);
            EXPECT_EQ(info->biCompression, static_cast<DWORD>(BI_RGB));
            EXPECT_EQ(info->biWidth, 16);
            // A positive height also means that the rows are stored from the bottom up.
            EXPECT_EQ(info->biHeight, second ? c.height95 : c.height);
            TBitmap b;
            ASSERT_TRUE(b.LoadFromResourceName(GetModuleHandleA(nullptr), name.c_str()));
            // The bottom left pixel carries the key colour, which differs between the sets: dark
            // blue with the ending, bright blue without.
            EXPECT_EQ(b.Canvas().Pixel(0, b.Height() - 1), second ? RGB(0, 0, 128) : RGB(0, 0, 255));
        }
}

}  // namespace
}  // namespace ostrel::test
