/*
 * Supplies the default dialogs, a silent host that refuses each question, and the process-wide
 * pointer through which components reach a host.
 */
#include "platform/Host.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include "platform/WideText.h"
#endif

namespace ostrel {

void THost::ShowErrorDialog(const std::string& message) {
#ifdef _WIN32
    MessageBoxW(nullptr, Wide(message).c_str(), L"Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
#else
    std::fprintf(stderr, "Error: %s\n", message.c_str());
#endif
}

bool THost::ConfirmDialog(const std::string& message) {
#ifdef _WIN32
    // Closing the box counts as Cancel, so only a click on OK gives true.
    return MessageBoxW(nullptr, Wide(message).c_str(), L"Information",
                       MB_OKCANCEL | MB_ICONINFORMATION | MB_TASKMODAL) == IDOK;
#else
    // Nobody to answer: never wait for input that cannot come.
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
#endif
}

TQuietHost::~TQuietHost() = default;

void TQuietHost::ShowErrorDialog(const std::string&) {}

bool TQuietHost::ConfirmDialog(const std::string&) { return false; }

namespace {
THost gPlainHost;
THost* gDefaultHost = &gPlainHost;
}  // namespace

THost& DefaultHost() { return *gDefaultHost; }
// The host is not owned and must outlive its use here; null brings back the plain host, so
// DefaultHost always has an object to return.
void SetDefaultHost(THost* host) { gDefaultHost = host ? host : &gPlainHost; }

}  // namespace ostrel
