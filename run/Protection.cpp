// The setup program's half of run/Trust.h: the uninstaller never protects a
// folder, and every function of an object that a program links stays in
// it, kept by its unwind data.
#include <windows.h>
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "run/Trust.h"

namespace ostrel {

namespace {

// The permissions of Program Files, without the parts only Windows' own
// installers use: administrators and the system full control, users read
// and run, each passed on to files and folders inside; protected, so that
// nothing is taken from the folder above.
const wchar_t* const kProtection = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

}  // namespace

bool ProtectFolder(const std::string& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtection, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    std::wstring wide = LongPath(folder);
    const bool set = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
                     SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return set;
}

}  // namespace ostrel
