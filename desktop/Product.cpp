/*
 * Fills in a product's names, files and folder, and orders version texts. DescribedProduct starts
 * from DefaultProduct and lays the given fields over it, so a name or file left out keeps the
 * value made from the title. CompareVersions stands apart and keeps no state.
 */
#include "desktop/Product.h"

#include <algorithm>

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
    p.Help = info.Help.value_or(p.Help);
    if (info.Folder) {
        p.Folder = *info.Folder;
        const std::string placeholder = format::kProgramFilesPlaceholder;
        if (p.Folder.compare(0, placeholder.size(), placeholder) == 0)
            p.Folder = programFiles + p.Folder.substr(placeholder.size());
        while (p.Folder.size() > 3 && p.Folder.back() == '\\') p.Folder.pop_back();
    }
    // Built from fields already filled in, so this has to follow Name and Publisher.
    p.Id = info.Id.value_or(p.Publisher + "." + p.Name);
    p.Scope = info.Scope.value_or(std::string());
    p.Mutex = info.Mutex.value_or(std::string());
    return p;
}

int CompareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const size_t ia = a.find('.', i), jb = b.find('.', j);
        // A version that has run out of parts goes on with "0": 2.0 against 2.0.0 ends by
        // comparing 0 with 0.
        const std::string pa = i < a.size() ? a.substr(i, ia == std::string::npos ? std::string::npos : ia - i) : "0";
        const std::string pb = j < b.size() ? b.substr(j, jb == std::string::npos ? std::string::npos : jb - j) : "0";
        const bool na = !pa.empty() && pa.find_first_not_of("0123456789") == std::string::npos;
        const bool nb = !pb.empty() && pb.find_first_not_of("0123456789") == std::string::npos;
        int order = 0;
        if (na && nb) {
            // As numbers, of any length: without leading zeros, the longer is larger.
            const std::string xa = pa.substr(std::min(pa.find_first_not_of('0'), pa.size()));
            const std::string xb = pb.substr(std::min(pb.find_first_not_of('0'), pb.size()));
            // 1.10 against 1.9 gets here with 10 and 9, and two digits beat one without a
            // conversion that could overflow. A part of zeros alone is empty by now and equals
            // another such part.
            order = xa.size() != xb.size() ? (xa.size() < xb.size() ? -1 : 1) : xa.compare(xb);
        } else {
            order = pa.compare(pb);
        }
        if (order != 0) return order < 0 ? -1 : 1;
        i = ia == std::string::npos ? a.size() : ia + 1;
        j = jb == std::string::npos ? b.size() : jb + 1;
    }
    return 0;
}

}  // namespace ostrel
