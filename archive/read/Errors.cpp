// RaiseDamaged (Errors.h), out of line: each place that raises costs a call.
#include "archive/read/Errors.h"

namespace ostrel {

void RaiseDamaged(const char* message) {
    throw EArchiveDamaged(message);
}

}  // namespace ostrel
