// The metadata keys for package catalogs (Metadata.h's TCatalogInfo), in an
// object of their own: the packer writes and reads them, the setup program
// passes over them and does not link this.
#include "archive/format/Metadata.h"

namespace ostrel::format {

namespace {

struct TKey {
    const char* Name;
    std::optional<std::string> TCatalogInfo::*Field;
};

constexpr TKey kKeys[] = {
    {"license", &TCatalogInfo::License},
    {"description", &TCatalogInfo::Description},
};

}  // namespace

std::string CatalogInfoText(const TCatalogInfo& info) {
    std::string text;
    for (const TKey& key : kKeys)
        if (const auto& value = info.*key.Field) text += std::string(key.Name) + "=" + *value + "\n";
    return text;
}

bool ParseCatalogInfo(const std::string& text, TCatalogInfo& info, std::string& error) {
    info = TCatalogInfo();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        for (const TKey& key : kKeys) {
            if (line.compare(0, eq, key.Name) != 0 || eq != std::string(key.Name).size()) continue;
            if (info.*key.Field) {
                error = std::string(key.Name) + " is given twice";
                return false;
            }
            info.*key.Field = line.substr(eq + 1);
        }
    }
    return true;
}

}  // namespace ostrel::format
