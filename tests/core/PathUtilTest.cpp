#include "platform/core/PathUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using namespace std::string_literals;

// root/www is the folder; root/www2 shares its name's beginning, root/secret.txt
// lies beside it, and links inside www point in and out.
class ResolveInsideFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.Write("www/index.html", "in");
    root.Write("www/sub/page.htm", "in");
    root.Write("www2/secret.html", "sibling");
    root.Write("secret.txt", "out");
    std::filesystem::create_symlink("index.html", root.File("www/link-in.html"));
    std::filesystem::create_symlink("../secret.txt", root.File("www/link-out.txt"));
    std::filesystem::create_symlink(root.File("www2"), root.File("www/sibling"));
    std::filesystem::create_symlink(root.File("www"), root.File("www-link"));
    std::filesystem::create_symlink("loop", root.File("www/loop"));
    www = root.File("www");
  }

  testing::TempDir root;
  std::string www;
};

TEST_F(ResolveInsideFolderTest, AttacksStayOutAndNamesInsideResolve) {
  struct Case {
    std::string relative;
    const char* resolved;  // below the folder; nullptr: refused
  } cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},  // a document path starts at the folder
      {"sub\\page.htm", "/sub/page.htm"},
      {"//sub/./page.htm", "/sub/page.htm"},
      {"sub/../index.html", "/index.html"},
      {"../www/index.html", "/index.html"},  // climbs out by name and comes back in
      {"missing/new.html", "/missing/new.html"},
      {"link-in.html", "/link-in.html"},
      {"sub/", "/sub/"},
      {"..", nullptr},
      {"../secret.txt", nullptr},
      {"/../secret.txt", nullptr},
      {"sub/../../secret.txt", nullptr},
      {"..\\secret.txt", nullptr},
      {"sub\\..\\..\\secret.txt", nullptr},
      {"../www2/secret.html", nullptr},  // a sibling whose name begins like the folder's
      {"link-out.txt", nullptr},
      {"sibling/secret.html", nullptr},  // a linked folder outside
      {"sibling/../index.html", "/index.html"},  // ".." by name, not through the link
      {"loop", nullptr},
      {"", nullptr},  // the folder itself
      {".", nullptr},
      {"/", nullptr},
      {"sub/..", nullptr},
      {"index.html\0.txt"s, nullptr},
  };
  // The same answers whether the folder is looked up for each path or once for all.
  const TConfinedFolder folder(www);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    for (const auto& path : {ResolveInsideFolder(www, c.relative), folder.Resolve(c.relative)}) {
      if (c.resolved == nullptr)
        EXPECT_FALSE(path) << *path;
      else
        EXPECT_EQ(path, www + c.resolved);
    }
  }
}

// Only the folder is looked up in advance: links that appear later, at any
// step below it, are still followed.
TEST_F(ResolveInsideFolderTest, LinksMadeAfterTheFolderWasLookedUpStillCount) {
  const TConfinedFolder folder(www);
  ASSERT_EQ(folder.Resolve("later/secret.txt"), www + "/later/secret.txt");
  std::filesystem::create_symlink(root.Path(), root.File("www/later"));
  std::filesystem::create_symlink("../../secret.txt", root.File("www/sub/late-out.txt"));
  EXPECT_FALSE(folder.Resolve("later/secret.txt"));
  EXPECT_FALSE(folder.Resolve("sub/late-out.txt"));
  EXPECT_EQ(folder.Resolve("later/www/index.html"), www + "/later/www/index.html");  // back inside
}

// A folder named through a link and "..": by name it is root, really it is
// root/www, so root's other files lie outside it.
TEST_F(ResolveInsideFolderTest, AFolderWhoseNormalFormLeadsElsewhereIsFollowedInFull) {
  std::filesystem::create_symlink(root.File("www/sub"), root.File("deep"));
  const TConfinedFolder folder(root.File("deep/.."));
  EXPECT_FALSE(folder.Resolve("secret.txt"));
  EXPECT_EQ(folder.Resolve("www/index.html"), root.File("www/index.html"));
}

TEST_F(ResolveInsideFolderTest, NoFolderNothingInside) {
  EXPECT_FALSE(ResolveInsideFolder("", "index.html"));
  EXPECT_FALSE(ResolveInsideFolder(root.File("none"), "index.html"));
  EXPECT_FALSE(ResolveInsideFolder(www + "\0/.."s, "index.html"));
  EXPECT_FALSE(TConfinedFolder().Resolve("index.html"));
}

}  // namespace
}  // namespace vorlin
