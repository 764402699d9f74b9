// One more of the library's throw helpers than the setup program needs, for
// the uninstaller (its others are in Runtime.cpp): without it the library's
// whole set, with its string classes, is linked in.
#include <new>

namespace std {
void __throw_bad_array_new_length() {
    throw std::bad_alloc();
}
}  // namespace std
