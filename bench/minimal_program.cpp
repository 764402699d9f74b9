// The reference for the stub's size: a minimal windowed program that uses
// what the stub's runtime brings in (a string, an exception of its own kind
// thrown and caught, a message box), built with the stub's settings by
// bench/stub_size.sh, with and without the stub's runtime trims.
#include <windows.h>

#include <exception>
#include <string>

namespace {
class Error : public std::exception {
public:
    explicit Error(std::string text) : FText(std::move(text)) {}
    const char* what() const noexcept override { return FText.c_str(); }

private:
    std::string FText;
};
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string text = "minimal";
    try {
        if (GetTickCount() == 0) throw Error(text);
    } catch (const std::exception& e) {
        text = e.what();
    }
    MessageBoxA(nullptr, text.c_str(), "", MB_OK);
    return 0;
}
