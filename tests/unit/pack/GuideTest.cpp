// The user guide (docs/) against the code: every key a build file takes has
// its entry on the build file's page, in its table, and every option of
// every command its place in that command's section of the command line's
// page; the pages the README and the guide link to are there. The keys and
// options come from the packer's own tables, so a new one fails here until
// the guide tells it.
#include "tests/unit/pack/PackSupport.h"

#include <regex>

#include "pack/Config.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

const fs::path kSource = OSTREL_GUIDE_SOURCE;

std::string Page(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The part of a page under a heading (a whole line), up to the next heading
// of its level or a higher one; empty when there is no such heading.
std::string Section(const std::string& page, const std::string& heading) {
    const size_t at = page.find("\n" + heading + "\n");
    if (at == std::string::npos) return std::string();
    const size_t level = heading.find(' ');
    size_t end = at + heading.size() + 2;
    for (;;) {
        end = page.find("\n#", end);
        if (end == std::string::npos) return page.substr(at);
        const size_t hashes = page.find_first_not_of('#', end + 1) - end - 1;
        if (hashes <= level) return page.substr(at, end - at);
        ++end;
    }
}

}  // namespace

TEST(Guide, EveryBuildFileKeyHasItsEntry) {
    const std::string page = Page(kSource / "docs" / "build-file.md");
    const std::string top = Section(page, "## Top-level keys");
    const std::string product = Section(page, "## The `[product]` table");
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(product.empty());
    for (const auto& [keys, section] : {std::pair{pack::BuildFileKeys(false), top}, {pack::BuildFileKeys(true), product}})
        for (const std::string& key : keys) {
            EXPECT_NE(section.find("\n### `" + key + "`\n"), std::string::npos) << key;
            // Each with an example of its own.
            EXPECT_NE(Section(section, "### `" + key + "`").find("```toml"), std::string::npos) << key;
        }
}

TEST(Guide, EveryOptionOfEveryCommandIsInItsSection) {
    const std::string page = Page(kSource / "docs" / "commands.md");
    for (const pack::TCommand* command : pack::AllCommands()) {
        SCOPED_TRACE(command->Name);
        const std::string section = Section(page, std::string("## `ostrel-pack ") + command->Name + "`");
        ASSERT_FALSE(section.empty()) << "no section of its own";
        for (const pack::TOption* option : command->Options) {
            const std::regex named("`" + std::string(option->Long) + "[` ]");
            EXPECT_TRUE(std::regex_search(section, named)) << option->Long;
            if (option->Short) {
                EXPECT_NE(section.find(std::string("`-") + option->Short + "`"), std::string::npos) << option->Long;
            }
        }
    }
    for (const char* global : {"`--help`", "`--version`", "`ostrel-pack help COMMAND`"})
        EXPECT_NE(page.find(global), std::string::npos) << global;
}

// Links to pages of the guide, from the README and between its pages.
TEST(Guide, EveryPageLinkedToIsThere) {
    std::vector<fs::path> pages = {kSource / "README.md"};
    for (const auto& e : fs::directory_iterator(kSource / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    ASSERT_GE(pages.size(), 10u);
    const std::regex link(R"(\]\(([^)#:]+\.md)(#[^)]*)?\))");
    for (const fs::path& page : pages) {
        const std::string text = Page(page);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it)
            EXPECT_TRUE(fs::is_regular_file(page.parent_path() / (*it)[1].str())) << page << ": " << (*it)[1];
    }
}
