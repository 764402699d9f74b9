// The archive's failures as archive/ raises them: the archive is damaged
// (what is wrong, and in which entry), or a file being restored cannot be
// written (its path and the system's reason). Each host turns them into its
// own words at one place: the engine into its numbered codes and the
// failure it keeps for its host, the packer into its messages and exit
// statuses.
#pragma once

#include <string>

#include "platform/SysUtils.h"

namespace ostrel {

// What is wrong with the archive's bytes. The message is the whole text
// ("damaged archive: it ends too early"); Entry names the entry it was
// found in, where one was being read.
class EArchiveDamaged : public Exception {
public:
    explicit EArchiveDamaged(std::string message, std::string entry = std::string())
        : Exception(std::move(message)), FEntry(std::move(entry)) {}
    const std::string& Entry() const noexcept { return FEntry; }

private:
    std::string FEntry;
};

// A file or folder of a restore that cannot be written or made: its path as
// the engine names it, and what happened there ("cannot write (Permission
// denied)", "is a symbolic link; nothing is written through it").
class EFileWriteFailed : public Exception {
public:
    EFileWriteFailed(std::string path, std::string text)
        : Exception(path + ": " + text), FPath(std::move(path)), FText(std::move(text)) {}
    const std::string& Path() const noexcept { return FPath; }
    const std::string& Text() const noexcept { return FText; }

private:
    std::string FPath;
    std::string FText;
};

}  // namespace ostrel
