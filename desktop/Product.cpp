/*
 * Builds the installer's product in two layers: defaults derived from the title, then the values
 * the setup file's description gives, laid over them.
 */
#include "desktop/Product.h"

#include "desktop/InstallRoot.h"

namespace ostrel {

TProduct DefaultProduct(const std::string& title) {
    TProduct p;
    p.Title = title;
    p.Name = title;
    p.Publisher = format::kDefaultPublisher;
    p.Program = title + ".exe";
    p.Help = title + ".hlp";
    p.Folder = kInstallRoot + title;
    return p;
}

TProduct DescribedProduct(const std::string& title, const format::TProductInfo& info, const std::string& programFiles) {
    TProduct p = DefaultProduct(title);
    p.Described = true;
    p.Name = info.Name.value_or(p.Name);
    p.Publisher = info.Publisher.value_or(p.Publisher);
    p.Version = info.Version.value_or(std::string());
    p.Url = info.Url.value_or(std::string());
    p.Program = info.Program.value_or(p.Program);
    // Presence decides, not content: a help name given as empty text stays empty, meaning no help
    // file, and TITLE.hlp does not come back.
    p.Help = info.Help.value_or(p.Help);
    if (info.Folder) {
        // With programFiles "C:\Program Files", "{programfiles}\App\" becomes "C:\Program
        // Files\App"; the loop stops at three characters, so "c:\" keeps its backslash.
        p.Folder = *info.Folder;
        const std::string placeholder = format::kProgramFilesPlaceholder;
        if (p.Folder.compare(0, placeholder.size(), placeholder) == 0)
            p.Folder = programFiles + p.Folder.substr(placeholder.size());
        while (p.Folder.size() > 3 && p.Folder.back() == '\\') p.Folder.pop_back();
    }
    return p;
}

}  // namespace ostrel
