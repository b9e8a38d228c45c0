// The model file container: header bytes, compression, the messages of
// damaged files and the atomic replacement of a file on save.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/model/ObjModelFiles.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Builds a header of kModelFileHeaderSize zero bytes whose first eight are four fixed signature
// bytes followed by the version and the flag, each low byte first. The tests compare images and
// files against it.
std::string Header(uint16_t version, uint16_t flag) {
  std::string h(kModelFileHeaderSize, '\0');
  const char start[] = {'\x11', '\x1E', '\x21', '\xA3', static_cast<char>(version & 0xFF),
                        static_cast<char>(version >> 8), static_cast<char>(flag & 0xFF), static_cast<char>(flag >> 8)};
  h.replace(0, sizeof start, start, sizeof start);
  return h;
}

// Compresses at the best level. compressBound gives room for any input, compress2 sets size to the
// bytes actually used, and the string is cut to that size.
std::string Compress(const std::string& body) {
  uLongf size = compressBound(body.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size(),
            Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

// Inflates into a 1 MiB buffer, which is enough for the bodies here. The test fails unless
// uncompress returns Z_OK, and the string is then cut to the inflated size.
std::string Inflate(const std::string& stream) {
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       stream.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// Not very compressible and longer than several 32 KiB blocks.
std::string SampleBody() {
  std::string body;
  // Multiplying by 7919 modulo 100003 scatters the numbers, so the body does not compress to
  // almost nothing.
  for (int i = 0; body.size() < 150000; ++i) body += "record " + std::to_string(i * 7919 % 100003) + ";";
  return body;
}

// Gives the in-memory image, header then body, in the form WriteModelFile takes.
std::vector<uint8_t> ImageOf(const std::string& body) {
  TMemoryStream image;
  BuildModelImage(image, [&](TStream& out) { out.WriteBuffer(body.data(), body.size()); });
  return {image.Bytes().begin(), image.Bytes().end()};
}

std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sorted so that the comparison does not depend on directory order.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A written file starts with Header(18, 0xFFFF), the further header bytes checked here are zero,
// and the rest is the body compressed with zlib.
TEST(ModelFileContainer, WrittenFileHasTheFixedHeaderAndABestCompressionZlibBody) {
  TempDir dir;
  const std::string body = SampleBody();
  WriteModelFile(dir.File("user.idt"), ImageOf(body));

  std::string file = dir.Read("user.idt");
  ASSERT_GT(file.size(), kModelFileHeaderSize + 2);
  EXPECT_EQ(file.substr(0, 8), std::string("\x11\x1E\x21\xA3\x12\x00\xFF\xFF", 8));
  EXPECT_EQ(file.substr(8, 499), std::string(499, '\0'));
  std::string stream = file.substr(kModelFileHeaderSize);
  // A zlib header announcing the best compression level.
  EXPECT_EQ(stream.substr(0, 2), "\x78\xDA");
  EXPECT_EQ(Inflate(stream), body);
}

// Reading undoes the compression and returns the image the writer was given, now with flag 0.
// ReadModelImage then passes version 18 and a stream holding exactly the body.
TEST(ModelFileContainer, FileRoundTripGivesTheImageBackWithFlagZero) {
  TempDir dir;
  const std::string body = SampleBody();
  std::vector<uint8_t> written = ImageOf(body);
  WriteModelFile(dir.File("lxrdef.idt"), written);

  TMemoryStream image;
  ASSERT_TRUE(ReadModelFile(dir.File("lxrdef.idt"), TModelFileHalf::Definition, image));
  EXPECT_EQ(Text(image.Bytes()), Text(written));

  std::string read;
  ReadModelImage(image, TModelFileHalf::Definition, [&](TStream& in, uint16_t version) {
    EXPECT_EQ(version, 18);
    read.resize(in.Remaining());
    in.ReadBuffer(read.data(), read.size());
  });
  EXPECT_EQ(read, body);
}

// With nothing after the header, the read image is just Header(18, 0).
TEST(ModelFileContainer, EmptyBodyRoundTrips) {
  TempDir dir;
  WriteModelFile(dir.File("user.idt"), ImageOf(""));
  TMemoryStream image;
  ASSERT_TRUE(ReadModelFile(dir.File("user.idt"), TModelFileHalf::User, image));
  EXPECT_EQ(Text(image.Bytes()), Header(18, 0));
}

TEST(ModelFileContainer, FlagZeroFileIsReadWithoutInflation) {
  TempDir dir;
  // Bytes that are no zlib stream at all.
  dir.Write("user.idt", Header(17, 0) + "plain body\x78\x9C");
  // Flag 0 means the body is stored as is, so the bytes come back unchanged and nothing tries to
  // inflate them.
  TMemoryStream image;
  ASSERT_TRUE(ReadModelFile(dir.File("user.idt"), TModelFileHalf::User, image));
  EXPECT_EQ(Text(image.Bytes()), Header(17, 0) + "plain body\x78\x9C");
}

// A missing or zero-length file returns false and leaves the image empty, even though it held
// three bytes before.
TEST(ModelFileContainer, MissingOrEmptyFileReadsAsAnEmptyHalf) {
  TempDir dir;
  dir.Write("empty.idt", "");
  TMemoryStream image(std::vector<uint8_t>{1, 2, 3});
  EXPECT_FALSE(ReadModelFile(dir.File("missing.idt"), TModelFileHalf::User, image));
  EXPECT_EQ(image.Size(), 0u);
  EXPECT_FALSE(ReadModelFile(dir.File("empty.idt"), TModelFileHalf::Definition, image));
  EXPECT_EQ(image.Size(), 0u);
}

TEST(ModelFileContainer, DamagedFilesRaiseTheirMessagesAndLeaveNoImage) {
  const std::string body = SampleBody();
  const std::string stream = Compress(body);
  std::string corrupt = stream;
  // XOR with 0x5A flips bits in 40 bytes inside the stream so that inflation fails part way.
  for (size_t i = 100; i < 140; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  std::string wrongSignature = Header(18, 0xFFFF) + stream;
  // Changes one signature byte, which must give the invalid type message.
  wrongSignature[3] = '\xA4';

  struct Case {
    const char* name;
    std::string file;
    TModelFileHalf half;
    uint64_t maxBody;
    const char* message;
  };
  // Header problems give their own messages whichever half is read. Body problems give the message
  // of the half: a truncated or corrupt stream, bytes that are not a stream, a header with nothing
  // after it, and 1 MiB of zeros against a 64 KiB limit.
  const Case cases[] = {
      {"wrong signature", wrongSignature, TModelFileHalf::Definition, kMaxModelBodySize, kModelFileInvalidType},
      {"truncated header", Header(18, 0xFFFF).substr(0, 100), TModelFileHalf::User, kMaxModelBodySize,
       kModelFileInvalidType},
      {"version 19", Header(19, 0xFFFF) + stream, TModelFileHalf::User, kMaxModelBodySize, kModelFileTooNew},
      {"version 19 uncompressed", Header(19, 0) + body, TModelFileHalf::Definition, kMaxModelBodySize,
       kModelFileTooNew},
      {"truncated zlib stream", Header(18, 0xFFFF) + stream.substr(0, stream.size() / 2), TModelFileHalf::Definition,
       kMaxModelBodySize, kModelFileBadDefinition},
      {"header without body", Header(18, 0xFFFF), TModelFileHalf::User, kMaxModelBodySize, kModelFileBadUser},
      {"corrupt zlib stream", Header(18, 0xFFFF) + corrupt, TModelFileHalf::User, kMaxModelBodySize,
       kModelFileBadUser},
      {"not a zlib stream", Header(18, 0xFFFF) + body, TModelFileHalf::Definition, kMaxModelBodySize,
       kModelFileBadDefinition},
      {"body over the limit", Header(18, 0xFFFF) + Compress(std::string(1 << 20, '\0')), TModelFileHalf::User,
       64 * 1024, kModelFileBadUser},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("model.idt", c.file);
    // The image starts with three bytes so the test can see every error clear it.
    TMemoryStream image(std::vector<uint8_t>{1, 2, 3});
    try {
      ReadModelFile(dir.File("model.idt"), c.half, image, c.maxBody);
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(image.Size(), 0u);
  }
}

// The limit is inclusive: a 65536-byte body passes a 65536 limit, and the image is header plus
// body.
TEST(ModelFileContainer, BodyExactlyAtTheLimitIsAccepted) {
  TempDir dir;
  dir.Write("model.idt", Header(18, 0xFFFF) + Compress(std::string(65536, 'x')));
  TMemoryStream image;
  ASSERT_TRUE(ReadModelFile(dir.File("model.idt"), TModelFileHalf::User, image, 65536));
  EXPECT_EQ(image.Size(), kModelFileHeaderSize + 65536);
}

// ReadModelImage rejects a short header, a wrong signature or a newer version before calling back,
// so the body callback never runs.
TEST(ModelFileContainer, ImageHeaderIsCheckedBeforeTheBodyIsRead) {
  struct Case {
    const char* name;
    std::string image;
    const char* message;
  };
  const Case cases[] = {
      {"too short", Header(18, 0).substr(0, kModelFileHeaderSize - 1), kModelFileInvalidType},
      {"wrong signature", "X" + Header(18, 0).substr(1), kModelFileInvalidType},
      {"newer version", Header(19, 0) + "body", kModelFileTooNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream image(std::vector<uint8_t>(c.image.begin(), c.image.end()));
    bool bodyRead = false;
    try {
      ReadModelImage(image, TModelFileHalf::Definition, [&](TStream&, uint16_t) { bodyRead = true; });
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(bodyRead);
  }
}

// The body "ab" holds two bytes, so reading three inside the callback fails. The error reaches the
// caller as the message of the half being read.
TEST(ModelFileContainer, ErrorsWhileReadingTheBodyGetTheHalfsMessage) {
  TMemoryStream image;
  BuildModelImage(image, [](TStream& out) { out.WriteBuffer("ab", 2); });
  const std::pair<TModelFileHalf, const char*> halves[] = {{TModelFileHalf::Definition, kModelFileBadDefinition},
                                                           {TModelFileHalf::User, kModelFileBadUser}};
  for (const auto& [half, message] : halves) {
    try {
      ReadModelImage(image, half, [](TStream& in, uint16_t) {
        char bytes[3];
        in.ReadBuffer(bytes, sizeof bytes);  // one byte more than the body holds
      });
      ADD_FAILURE() << "no error";
    } catch (const EModelFileError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// ---- saving ----

TEST(ModelFileSave, ReplacesTheFileKeepingItsPermissions) {
  TempDir dir;
  std::string path = dir.Write("user.idt", "old content");
  // Mode 0640 is set beforehand so the test can see the replacement keep it instead of applying
  // the new-file mode.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteModelFile(path, ImageOf("new"));

  TMemoryStream image;
  ASSERT_TRUE(ReadModelFile(path, TModelFileHalf::User, image));
  EXPECT_EQ(Text(image.Bytes()), Header(18, 0) + "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Only user.idt remains, so no temporary file is left beside it.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"user.idt"});
}

TEST(ModelFileSave, NewFileIsPrivateToItsOwner) {
  TempDir dir;
  WriteModelFile(dir.File("user.idt"), ImageOf("accounts"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("user.idt").c_str(), &st), 0);
  // A file with no predecessor gets mode 0600, readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ModelFileSave, FailureLeavesWhatWasThereAndNoTemporaryFile) {
  TempDir dir;
  dir.Write("keep.idt", "old content");
  std::filesystem::create_directory(dir.File("folder.idt"));
  dir.Write("folder.idt/inside", "x");

  // One target is an existing folder with content and the other has a missing parent. Each must
  // throw a runtime_error starting with Cannot create file and the quoted path.
  const std::pair<const char*, std::string> targets[] = {
      {"target is a folder", dir.File("folder.idt")},
      {"folder missing", dir.File("missing/user.idt")},
  };
  for (const auto& [name, target] : targets) {
    SCOPED_TRACE(name);
    try {
      WriteModelFile(target, ImageOf("new"));
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + target + "\". ", 0), 0u) << e.what();
    }
  }
  // The folder's content and keep.idt survive, and the folder holds no other entry, so a failed
  // save leaves no temporary file.
  EXPECT_EQ(dir.Read("folder.idt/inside"), "x");
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"folder.idt", "keep.idt"}));
}

// Lowers the file size limit of the process so that writes fail part way
// (EFBIG instead of the signal); restores both on leaving.
class TFileSizeLimit {
 public:
  // Saves the limit and the SIGXFSZ handler, then ignores the signal before lowering the soft
  // limit, so that no write in between can end the process.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // Restores the limit before the handler, the reverse order, so the signal stays ignored for as
  // long as the limit is still low.
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST(ModelFileSave, WriteFailingPartWayKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir.Write("user.idt", "old content");
  std::string body;
  // The digits of i times 2654435761, wrapping as unsigned, compress poorly, so the file outgrows
  // the 4096-byte limit while it is being written.
  for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i * 2654435761u);
  std::vector<uint8_t> image = ImageOf(body);
  {
    // The limit lasts only for this block, so the checks below read the file with the normal limit
    // back in place.
    TFileSizeLimit limit(4096);
    EXPECT_THROW(WriteModelFile(path, image), std::runtime_error);
  }
  EXPECT_EQ(dir.Read("user.idt"), "old content");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"user.idt"});
}

// An image shorter than the header is refused with invalid_argument before any file is created.
TEST(ModelFileSave, ImageWithoutHeaderIsRefused) {
  TempDir dir;
  std::vector<uint8_t> shortImage(kModelFileHeaderSize - 1);
  EXPECT_THROW(WriteModelFile(dir.File("user.idt"), shortImage), std::invalid_argument);
  EXPECT_FALSE(dir.Exists("user.idt"));
}

}  // namespace
}  // namespace vorlin
