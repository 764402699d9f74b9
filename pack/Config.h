// The build file: a TOML file of a setup file's settings, which
// `build --config FILE` reads before the command line's options, so that
// these override it. Its keys are the build options' long names without
// "--" and with "_" for "-" (title, output, arch, compression...); the
// payload's paths are `payload` (a path or a list of paths); the product's
// keys go in a [product] table (name, publisher, version, url, program,
// help_file, or false for none, install_folder, id, scope, mutex, license,
// description). Paths in the file are relative to the file's folder, and
// sign_command (a text, or a list of its words) runs there. An unknown key
// or a value of the wrong type is a usage error that names the file and the
// line.
#pragma once

#include <string>
#include <vector>

#include "pack/Options.h"

namespace ostrel::pack {

TOptions ReadBuildFile(const std::string& file, const std::vector<const TOption*>& taken);

// The keys a build file may hold: the top level's (with payload), or the
// [product] table's.
std::vector<std::string> BuildFileKeys(bool product);

}  // namespace ostrel::pack
