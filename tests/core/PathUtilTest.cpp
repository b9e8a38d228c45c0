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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    auto path = ResolveInsideFolder(www, c.relative);
    if (c.resolved == nullptr)
      EXPECT_FALSE(path) << *path;
    else
      EXPECT_EQ(path, www + c.resolved);
  }
}

TEST_F(ResolveInsideFolderTest, TheFolderItselfMayBeGivenInAnyForm) {
  EXPECT_EQ(ResolveInsideFolder(www + "/", "index.html"), www + "/index.html");
  EXPECT_EQ(ResolveInsideFolder(root.File("www-link"), "index.html"), root.File("www-link/index.html"));
  EXPECT_FALSE(ResolveInsideFolder(root.File("www-link"), "link-out.txt"));
  EXPECT_EQ(ResolveInsideFolder(root.File("www2/../www"), "index.html"), www + "/index.html");
  EXPECT_EQ(ResolveInsideFolder("/", "etc/hosts"), "/etc/hosts");
}

TEST_F(ResolveInsideFolderTest, NoFolderNothingInside) {
  EXPECT_FALSE(ResolveInsideFolder("", "index.html"));
  EXPECT_FALSE(ResolveInsideFolder(root.File("none"), "index.html"));
  EXPECT_FALSE(ResolveInsideFolder(www + "\0/.."s, "index.html"));
}

}  // namespace
}  // namespace vorlin
