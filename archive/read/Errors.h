// The failure the reader raises when the archive is damaged: what is wrong
// with its bytes. The engine turns it into its numbered codes and the
// failure it keeps for its host (TRestoreFailure, which also says which
// file could not be written, and why); the packer into its messages and
// exit statuses.
#pragma once

#include <string>

#include "platform/SysUtils.h"

namespace ostrel {

// What is wrong with the archive's bytes; the message is the whole text
// ("damaged archive: it ends too early").
class EArchiveDamaged : public Exception {
public:
    using Exception::Exception;
};

// Raises it, out of line: each place that raises one costs a call.
[[noreturn]] void RaiseDamaged(const char* message);

}  // namespace ostrel
