// The README's map of the tree against the tree itself: every folder of the code, test, benchmark,
// tool, fuzz and script trees has its line, and every line names a folder that is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace orlith {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = ORLITH_SOURCE_DIR;
constexpr const char* kMappedTrees[] = {"bench", "fuzz", "scripts", "src", "tests", "tools"};
// Seed inputs, one folder per fuzz target: the map names them together.
constexpr const char* kSeedFolders = "fuzz/corpus/";

// The folder paths the map's lines start with, each ending in '/'.
std::set<std::string> mappedFolders() {
  std::ifstream readme(kSource / "README.md");
  std::set<std::string> folders;
  std::string line;
  bool inMap = false;
  bool inBlock = false;
  while (std::getline(readme, line)) {
    if (line.starts_with("## "))
      inMap = line == "## Map of the tree";
    else if (inMap && line.starts_with("```"))
      inBlock = !inBlock;
    else if (inMap && inBlock && !line.empty())
      folders.insert(line.substr(0, line.find(' ')));
  }
  return folders;
}

std::set<std::string> treeFolders() {
  std::set<std::string> folders;
  for (const char* tree : kMappedTrees) {
    folders.insert(std::string(tree) + "/");
    for (auto item = fs::recursive_directory_iterator(kSource / tree);
         item != fs::recursive_directory_iterator(); ++item) {
      if (!item->is_directory())
        continue;
      const std::string folder = fs::relative(item->path(), kSource).string() + "/";
      if (item->path().filename().string().starts_with(".")) {
        item.disable_recursion_pending();
      } else if (folder.starts_with(kSeedFolders) && folder != kSeedFolders) {
        item.disable_recursion_pending();
      } else {
        folders.insert(folder);
      }
    }
  }
  return folders;
}

TEST(ReadmeMap, NamesEveryFolderOfTheTreeAndNoOther) {
  const std::set<std::string> mapped = mappedFolders();
  ASSERT_FALSE(mapped.empty()) << "the README has no map block under \"## Map of the tree\"";
  const std::set<std::string> present = treeFolders();
  for (const std::string& folder : present)
    EXPECT_TRUE(mapped.contains(folder)) << folder << " is missing from the README's map";
  for (const std::string& folder : mapped)
    EXPECT_TRUE(present.contains(folder))
        << folder << " is in the README's map but not in the tree";
}

}  // namespace
}  // namespace orlith
