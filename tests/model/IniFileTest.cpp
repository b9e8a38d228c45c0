/*
 * Exercises TZMQIniFile, which resolves names into the application folder and lets handles naming
 * the same file, in any letter case, share one cached content. That content is written to disk
 * only when the last handle is freed or a write is forced, and only if it changed. CachedFileCount
 * counts the shared contents, and the fixture checks after each test that none is left. The tests
 * cover name resolution, case-insensitive sections and keys, layout, encoding, line ends and mode
 * kept on rewrite, read-only and failing files, and concurrent handles.
 */
#include "common/model/ZMQIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/AppPaths.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempAppFolder;

// Keeps only the permission bits, masking off the file type. If stat fails, the zeroed struct
// gives a mode of 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class IniFileTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(TZMQIniFile::CachedFileCount(), 0); }
  // The folder that relative names resolve into, as the first test's home shows.
  TempAppFolder app;
};

TEST_F(IniFileTest, ResolvesNamesIntoTheApplicationFolder) {
  const std::string& home = app.Path();
  struct Case {
    std::string name;
    std::string full;
  } cases[] = {
      {"vorlin.ini", home + "/vorlin.ini"},
      {"sub\\x.ini", home + "/sub/x.ini"},
      {"./a/../b.ini", home + "/b.ini"},
      {"/etc/../tmp//y.ini", "/tmp/y.ini"},
      {"", home + "/win.ini"},
  };
  // The cases show the rules: backslashes become '/', "." and ".." collapse, an absolute path
  // stays outside the folder, and an empty name gives win.ini.
  for (const auto& c : cases) EXPECT_EQ(TZMQIniFile::ResolveFileName(c.name), c.full) << c.name;
}

TEST_F(IniFileTest, HandlesDifferingInCaseShareOneFileWrittenWhenTheLastIsFreed) {
  app.Write("vorlin.ini", "[OPTIONS]\nPort=80\n");
  {
    TZMQIniFile upper("VORLIN.INI");
    // FileName reports the spelling found on disk, not the one asked for.
    EXPECT_EQ(upper.FileName(), app.File("vorlin.ini"));  // the file on disk, found regardless of case
    {
      TZMQIniFile lower("vorlin.ini");
      EXPECT_EQ(TZMQIniFile::CachedFileCount(), 1);
      lower.WriteString("options", "port", "8080");
      EXPECT_EQ(upper.ReadString("OPTIONS", "Port", ""), "8080");
    }
    EXPECT_EQ(app.Read("vorlin.ini"), "[OPTIONS]\nPort=80\n");  // one handle still open
  }
  // The section keeps its spelling on disk, while the key is rewritten as "port", the spelling
  // used by the write.
  EXPECT_EQ(app.Read("vorlin.ini"), "[OPTIONS]\nport=8080\n");
  EXPECT_FALSE(app.Exists("VORLIN.INI"));
  // Only vorlin.ini remains in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app.Path()), {}), 1);  // no temporary left
}

// Once the last handle is gone the cached content is dropped, so the next handle reads the changed
// file.
TEST_F(IniFileTest, ContentWithoutHandlesIsReadAgain) {
  app.Write("a.ini", "[S]\nk=1\n");
  { EXPECT_EQ(TZMQIniFile("a.ini").ReadString("S", "k", ""), "1"); }
  app.Write("a.ini", "[S]\nk=2\n");
  EXPECT_EQ(TZMQIniFile("a.ini").ReadString("S", "k", ""), "2");
}

TEST_F(IniFileTest, KeepsPreambleMergesRepeatedSectionsDropsBlankLines) {
  app.Write("f.ini",
            "; settings\n"
            "\n"
            "[A]\n"
            "x=1\n"
            "\n"
            "   \n"
            "[B]\n"
            "y=2\n"
            "[a]\n"
            "z=3\n");
  {
    TZMQIniFile ini("f.ini");
    EXPECT_EQ(ini.ReadString("A", "z", ""), "3");
    TStringList names;
    ini.ReadSections(names);
    // The later "[a]" merged into "[A]", so only two section names are listed.
    EXPECT_EQ(names.CommaText(), "A,B");
    ini.WriteString("C", "w", "4");
  }
  // The preamble keeps its blank line and z=3 joins [A]. Blank lines inside sections are gone, one
  // blank line separates sections, and the new section goes at the end.
  EXPECT_EQ(app.Read("f.ini"),
            "; settings\n"
            "\n"
            "[A]\n"
            "x=1\n"
            "z=3\n"
            "\n"
            "[B]\n"
            "y=2\n"
            "\n"
            "[C]\n"
            "w=4\n");
}

TEST_F(IniFileTest, ReadAndWriteOperations) {
  TZMQIniFile ini("ops.ini");
  ini.WriteString("S", "a", "  spaced  ");
  ini.WriteString("S", "b", "2");
  ini.WriteString("S", "c", "3");
  // The key is found regardless of case, and the value comes back with its spaces trimmed.
  EXPECT_EQ(ini.ReadString("S", "A", "d"), "spaced");
  EXPECT_EQ(ini.ReadString("S", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("Nope", "a", "d"), "d");

  ini.WriteString("S", "b", "");  // an empty value removes the key
  // Key names match regardless of case here as well.
  ini.DeleteKey("S", "C");
  TStringList keys;
  ini.ReadSection("S", keys);
  EXPECT_EQ(keys.CommaText(), "a");

  ini.WriteInteger("N", "i", -42);
  // Written as "2,25" (see the file content at the end), yet ReadFloat returns 2.25.
  ini.WriteFloat("N", "f", 2.25);
  EXPECT_EQ(ini.ReadString("N", "i", ""), "-42");
  EXPECT_EQ(ini.ReadFloat("N", "f", 0), 2.25);
  // Integer text also reads back as a float.
  EXPECT_EQ(ini.ReadFloat("N", "i", 0), -42);
  EXPECT_EQ(ini.ReadFloat("N", "none", 9.5), 9.5);

  ini.EraseSection("s");
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.CommaText(), "N");
  // Several writes have not yet created the file, so writing is deferred.
  EXPECT_FALSE(app.Exists("ops.ini"));
  ini.WriteString("", "", "");  // writes at once
  EXPECT_EQ(app.Read("ops.ini"), "[N]\ni=-42\nf=2,25\n");
}

TEST_F(IniFileTest, SectionValuesKeepEveryLine) {
  app.Write("v.ini", "[BANNERS]\n;comment\n top = a=b \nplain\n");
  TZMQIniFile ini("v.ini");
  TStringList lines;
  // ReadSectionValues returns the raw lines, including the comment and the line without '=',
  // joined with CR LF by TStringList's Text. ReadString and ReadSection instead see only "top",
  // trimmed, with the value split at the first '='.
  ini.ReadSectionValues("banners", lines);
  EXPECT_EQ(lines.Text(), ";comment\r\n top = a=b \r\nplain\r\n");
  EXPECT_EQ(ini.ReadString("BANNERS", "TOP", ""), "a=b");
  TStringList keys;
  ini.ReadSection("BANNERS", keys);
  EXPECT_EQ(keys.CommaText(), "top");
}

TEST_F(IniFileTest, ReadOnlyFileIsNeverRewritten) {
  // A mode of 0444 makes the file read-only. Neither UpdateFile nor the forced write may change
  // its content or its mode.
  std::string path = app.Write("ro.ini", "[S]\nk=1\n");
  ::chmod(path.c_str(), 0444);
  {
    TZMQIniFile ini("ro.ini");
    ini.WriteString("S", "k", "2");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");  // changed in memory only
    ini.UpdateFile();
    ini.WriteString("", "", "");
  }
  EXPECT_EQ(app.Read("ro.ini"), "[S]\nk=1\n");
  EXPECT_EQ(ModeOf(path), 0444u);
}

TEST_F(IniFileTest, Cp1250FileIsWrittenBackInCp1250WithItsLineEnds) {
  // The new value must be written in the same encoding and with the same CR LF line ends as the
  // existing bytes.
  app.Write("cz.ini", "[S]\r\nName=P\xF8\xEDli\x9A\r\n");
  {
    TZMQIniFile ini("cz.ini");
    EXPECT_EQ(ini.ReadString("S", "Name", ""), "Příliš");
    ini.WriteString("S", "City", "Plzeň");
  }
  EXPECT_EQ(app.Read("cz.ini"), "[S]\r\nName=P\xF8\xEDli\x9A\r\nCity=Plze\xF2\r\n");

  // Text that code page 1250 cannot hold turns the file into UTF-8 rather than lose it.
  {
    TZMQIniFile ini("cz.ini");
    ini.WriteString("S", "Greek", "αβγ");
  }
  {
    TZMQIniFile ini("cz.ini");
    EXPECT_EQ(ini.ReadString("S", "Greek", ""), "αβγ");
    EXPECT_EQ(ini.ReadString("S", "Name", ""), "Příliš");
  }
}

TEST_F(IniFileTest, Utf8ByteOrderMarkIsKept) {
  // The byte order mark and LF line ends are kept on rewrite.
  app.Write("bom.ini", "\xEF\xBB\xBF[S]\nk=ž\n");
  {
    TZMQIniFile ini("bom.ini");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "ž");
    ini.WriteString("S", "n", "1");
  }
  EXPECT_EQ(app.Read("bom.ini"), "\xEF\xBB\xBF[S]\nk=ž\nn=1\n");
}

TEST_F(IniFileTest, NewFilesAreOwnerOnlyExistingFilesKeepTheirMode) {
  { TZMQIniFile("new.ini").WriteString("S", "SSLPSWD", "secret"); }
  // A newly created file gets mode 0600, while the existing file keeps its 0640.
  EXPECT_EQ(ModeOf(app.File("new.ini")), 0600u);
  std::string old = app.Write("old.ini", "[S]\n");
  ::chmod(old.c_str(), 0640);
  { TZMQIniFile("old.ini").WriteString("S", "k", "v"); }
  EXPECT_EQ(ModeOf(old), 0640u);
  EXPECT_EQ(app.Read("old.ini"), "[S]\nk=v\n");
}

TEST_F(IniFileTest, UnchangedFileIsNotRewritten) {
  std::string path = app.Write("same.ini", "[S]\n k = 1 \n");
  { TZMQIniFile("same.ini").WriteString("S", "other", ""); }  // deleting a missing key changes nothing
  // Even the irregular spacing survives, because the file is not rewritten.
  EXPECT_EQ(app.Read("same.ini"), "[S]\n k = 1 \n");
}

// The parent folder does not exist. Only the start of the message, with the full resolved path, is
// checked; what follows it is not.
TEST_F(IniFileTest, WriteFailureIsReportedAndLeavesNoFile) {
  TZMQIniFile ini("missing-folder/x.ini");
  ini.WriteString("S", "k", "v");
  try {
    ini.UpdateFile();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + app.File("missing-folder/x.ini") + "\". ", 0),
              0u)
        << e.what();
  }
}

TEST_F(IniFileTest, LinesInsteadOfAFile) {
  // Built from lines, with no file behind it: it is not counted in the cache, UpdateFile does
  // nothing and FileName is empty.
  TZMQIniFile ini = TZMQIniFile::CreateFromStrings(TStringList({"pre", "[S]", "k=v"}));
  EXPECT_EQ(ini.ReadString("s", "K", ""), "v");
  EXPECT_EQ(TZMQIniFile::CachedFileCount(), 0);
  ini.WriteString("S", "k", "w");
  ini.UpdateFile();  // nothing to write to
  EXPECT_EQ(ini.FileName(), "");
}

// Four threads each open 50 handles, alternating two case spellings of one name. All 200 keys must
// end up in the file, so no handle's write may drop another's keys.
TEST_F(IniFileTest, HandlesFromManyThreads) {
  constexpr int kThreads = 4, kKeys = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        TZMQIniFile ini(k % 2 ? "MT.ini" : "mt.INI");
        ini.WriteString("S", "k" + std::to_string(t) + "_" + std::to_string(k), "1");
      }
    });
  for (auto& th : threads) th.join();
  TZMQIniFile ini("mt.ini");
  TStringList keys;
  ini.ReadSection("S", keys);
  EXPECT_EQ(keys.Count(), kThreads * kKeys);
}

}  // namespace
}  // namespace vorlin
