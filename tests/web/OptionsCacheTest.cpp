// The options files and the options cache of the base web module, in
// process, over a temporary application folder.
#include <gtest/gtest.h>

#include <memory>

#include "server/web/acgiModule.h"
#include "tests/support/MemoryWebExchange.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {
namespace {

class TOtherModule : public TWModule {};

class OptionsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseWebAppOptions(); }
  void TearDown() override { ReleaseWebAppOptions(); }

  TempAppFolder folder;
};

TEST_F(OptionsCacheTest, OptionsFileOverridesTheDefaultsAndMergesSections) {
  folder.Write("vorlin0.ini",
               "path_to_templates=templates\ninitial_table_rows=30\nbad_login=Chyba\n"
               "[BANNERS]\nTOP=<b>top</b>\nBOTTOM=bottom\n[SIMPLEPAGES]\nDEFAULT=page.html\n");
  folder.Write("vorlin.ini",
               "[OPTIONS]\nPort=8080\n[BANNERS]\nBOTTOM=new bottom\n;OFF=commented\nSIDE=side\n"
               "[SIMPLEPAGES]\nHELP=help.html\n[LATER]\ninitial_table_rows=40\n");
  TWebAppOptions options;
  TWModule::LoadOptionsFiles(options, folder.File("vorlin.ini"));
  EXPECT_EQ(options.path_to_templates, "templates");
  EXPECT_EQ(options.initial_table_rows, 40);  // wherever the line stands
  EXPECT_EQ(options.bad_login, "Chyba");
  EXPECT_EQ(options.Port, 8080);
  EXPECT_EQ(options.global_banners.Text(), "TOP=<b>top</b>\r\nBOTTOM=new bottom\r\nSIDE=side\r\n");
  EXPECT_EQ(options.simple_pages_ids.Text(), "DEFAULT=page.html\r\nHELP=help.html\r\n");
}

TEST_F(OptionsCacheTest, MissingDefaultsFileFailsEveryRequestWithTheErrorPage) {
  folder.Write("vorlin.ini", "[OPTIONS]\nPort=8080\n");
  TWebAppOptions options;
  EXPECT_ANY_THROW(TWModule::LoadOptionsFiles(options, folder.File("vorlin.ini")));

  TWModule module;
  TMemoryWebRequest request("GET", "/Page");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(module.HandleRequest(request, response));
  EXPECT_EQ(response.StatusCode(), 500);
  EXPECT_NE(response.Content().find("<TITLE>Chyba</TITLE>"), std::string::npos);
  // The file's path is the operator's: the page names the log line instead.
  EXPECT_EQ(response.Content().find("vorlin0.ini"), std::string::npos) << response.Content();
  EXPECT_NE(response.Content().find(" E-"), std::string::npos) << response.Content();
}

// The base module's own error page is plain, in the request's language,
// with the status it stands for.
TEST_F(OptionsCacheTest, UnknownPathShowsThePlainErrorPageWithStatus404) {
  folder.Write("vorlin0.ini", "path_to_templates=templates\n");
  for (const char* lang : {"", "?lang=eng"}) {
    TWModule module;
    TMemoryWebRequest request("GET", "/no/such/page");
    if (*lang) request.SetVariable(rvQuery, "lang=eng");
    TMemoryWebResponse response(request);
    EXPECT_TRUE(module.HandleRequest(request, response));
    EXPECT_EQ(response.StatusCode(), 404);
    EXPECT_NE(response.Content().find("Neplatný vstupní bod"), std::string::npos);
    EXPECT_NE(response.Content().find(*lang ? "<TITLE>Error</TITLE>" : "<TITLE>Chyba</TITLE>"), std::string::npos)
        << response.Content();
  }
}

TEST_F(OptionsCacheTest, OneOptionsObjectPerModuleClassUntilReleased) {
  folder.Write("vorlin0.ini", "path_to_templates=templates\n");
  TWModule first;
  TWModule second;
  TOtherModule other;
  TMemoryWebRequest request("GET", "/Page");
  TMemoryWebResponse response(request);

  TWebAppOptions& shared = first.GetOptions();
  EXPECT_EQ(shared.cookie_expires, 1);
  EXPECT_EQ(shared.LoginActionPath, "/CheckLogin");
  EXPECT_EQ(&second.GetOptions(), &shared);

  // Another class has its own.
  EXPECT_NE(&other.GetOptions(), &shared);
  EXPECT_EQ(other.GetOptions().cookie_expires, 1);

  // The first module's request still holds its object after a release; a
  // new request of another instance gets a new one.
  folder.Write("vorlin0.ini", "path_to_templates=other\n");
  ReleaseWebAppOptions();
  EXPECT_EQ(first.GetOptions().path_to_templates, "templates");
  TWModule third;
  EXPECT_EQ(third.GetOptions().path_to_templates, "other");
  EXPECT_NE(&third.GetOptions(), &first.GetOptions());
}

}  // namespace
}  // namespace vorlin::testing
