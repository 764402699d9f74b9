// Private to pack/. The build file's tables of actions ([[component]],
// [[registry]], [[file_type]], [[url_protocol]], [[environment]],
// [[shortcut]], [[run]]) and the keys of [product] that go with them
// (license_file, info_file, app_paths, run_at_login), read into
// TBuildActions and checked record by record as they are read: known keys
// only, the words each key takes, numbers, the keys a record needs, the
// placeholders, no control character; then, once the whole file is read,
// the component ids and the records that name them. Every failure is an
// EUsage "FILE:LINE: ..." of the key or the record at fault. Config.cpp
// calls it; what needs the payload is TBuildActions' own.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

#include "pack/BuildActions.h"

namespace ostrel::pack {

class TActionTables {
public:
    // file names the build file in messages; resolved takes a path of the
    // file to one relative to the current folder (or full).
    TActionTables(std::string file, std::function<std::string(const std::string&)> resolved)
        : FFile(std::move(file)), FResolved(std::move(resolved)) {}

    // Whether a key of the file's top level is one of the tables, or a key
    // of [product] one of those read here.
    static bool IsTable(const std::string& key);
    static bool IsProductKey(const std::string& key);
    static const std::vector<std::string>& ProductKeys();

    void Table(TBuildActions& into, const std::string& key, const toml::node& node);
    void ProductKey(TBuildActions& into, const std::string& key, const toml::node& node);
    // The checks that need every record: ids given once, components named
    // that exist.
    void Finish(const TBuildActions& actions) const;

private:
    [[noreturn]] void Fail(const toml::node& node, const std::string& text) const;
    std::string Where(const toml::node& node) const;

    std::string FFile;
    std::function<std::string(const std::string&)> FResolved;
    // Each record's component, with where it was given.
    std::vector<std::pair<std::string, std::string>> FComponentRefs;
    bool FFinish = false;  // a [[run]] of when = "finish" was read
};

}  // namespace ostrel::pack
