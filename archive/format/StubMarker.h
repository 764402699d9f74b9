// The marks the programs this project builds carry, so that the packer can
// tell its own setup stub from any Windows program given as one. Each is a
// resource (RCDATA, named OSTREL) whose bytes are the text below, written
// in app/res/app.rc.in and uninstall/unist.rc.in; the packer's tests check
// that the built stubs and uninstallers carry them.
#pragma once

namespace ostrel::format {

inline constexpr char kStubMarker[] = "ostrel-setup-stub";
inline constexpr char kUninstallerMarker[] = "ostrel-uninstaller";

}  // namespace ostrel::format
