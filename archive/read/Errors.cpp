#include "archive/read/Errors.h"

namespace ostrel {

void RaiseDamaged(const char* message) {
    throw EArchiveDamaged(message);
}

}  // namespace ostrel
