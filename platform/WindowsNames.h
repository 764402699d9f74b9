// The names Windows takes for a file or folder, as one set of rules for the
// packer, which refuses a title or a payload name it would not take, and
// the setup program, which refuses a setup file whose title breaks them
// before it makes any folder from it.
#pragma once

#include <string>

namespace ostrel {

// Characters Windows refuses in a file or folder name: \ / : * ? " < > |
// and the control characters.
bool IsBadNameChar(unsigned char c);

// A device name Windows reserves: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9
// (and COM and LPT with a superscript 1, 2 or 3, in UTF-8 or Windows-1252),
// which it keeps when an extension follows and ignores the case of.
bool IsReservedDeviceName(const std::string& name);

// Empty when the title can be a Windows folder name (one component: no
// path, no drive, not "." or ".."), else why not.
std::string TitleProblem(const std::string& title);

}  // namespace ostrel
