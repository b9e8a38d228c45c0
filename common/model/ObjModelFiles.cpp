/*
 * Turns model files into in-memory images and images back into files, and frames the bodies that
 * the model reads and writes. Reading checks the header before anything else, then inflates the
 * body when the flag is nonzero or copies it as is, and installs the result into the image only
 * once it is complete. Writing copies the header with the compressed flag set and deflates the
 * body through WriteFileAtomically. Image building and parsing run caller callbacks around the
 * header, section helpers hand the stream to elements and lists, and the path helpers locate the
 * files beside the program or a user file.
 */
#include "common/model/ObjModelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "common/model/V_Objects.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileError.h"

namespace vorlin {

const char* const kModelFileInvalidType = "Neplatný typ souboru";
const char* const kModelFileTooNew = "Data byla uložena novější verzí softwaru. Nelze načíst.";
const char* const kModelFileBadDefinition = "Vadný definiční soubor. Nelze načíst.";
const char* const kModelFileBadUser = "Vadný uživatelský soubor. Nelze načíst.";
const char* const kCannotGetModulePath = "cannot get module path";

namespace fs = std::filesystem;

namespace {

// Unit for reads, inflate output and deflate output; CopyBody also treats a read shorter than this
// as the end of the file.
constexpr size_t kBlockSize = 32768;
// Byte offsets of the version and the flag inside the header; the signature occupies bytes 0 to 3.
constexpr size_t kVersionOffset = 4;
constexpr size_t kFlagOffset = 6;

// Assembles the value low byte first, whatever the host byte order: bytes 01 02 03 04 give
// 0x04030201.
uint32_t GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Low byte first, so 18 is stored as 12 00 and kModelFileCompressed as FF FF.
void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Signature and version of a complete header.
uint16_t CheckHeader(const uint8_t* header) {
  // The caller must supply kModelFileHeaderSize bytes; only the signature and the version are
  // examined, and any older version is returned so the body readers can adapt to it.
  if (GetLE32(header) != kModelFileSignature) throw EModelFileError(kModelFileInvalidType);
  uint16_t version = GetLE16(header + kVersionOffset);
  if (version > kModelFileVersion) throw EModelFileError(kModelFileTooNew);
  return version;
}

// ---- file descriptors ----

class TFd {
 public:
  // A negative descriptor means none is held, so the result of a failed open can be wrapped
  // without being closed later.
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  // Closes now; false (errno set) when the close failed.
  bool Close() {
    // fd_ is cleared before closing so the destructor never closes the number a second time, even
    // when close fails.
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Takes the error number as an argument because the callers pass errno straight after the failing
// call.
EFileError CannotRead(const std::string& path, int error) {
  return EFileError("Cannot open file \"" + path + "\". " + std::strerror(error));
}

// Reads until count bytes or the end of the file; returns how many.
size_t ReadFull(int fd, const std::string& path, uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Short reads are continued and EINTR retried, so fewer than count bytes come back only at the
    // end of the file.
    ssize_t n = ::read(fd, buffer + done, count - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CannotRead(path, errno);
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    // A partial write advances data and loops; on failure errno is left as write set it.
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// ---- zlib ----

class TInflater {
 public:
  TInflater() {
    // A failed init is reported as an allocation failure.
    if (inflateInit(&zs_) != Z_OK) throw std::bad_alloc();
  }
  ~TInflater() { inflateEnd(&zs_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream& Stream() { return zs_; }

 private:
  // Zero initialization leaves the allocator fields null, so zlib uses its defaults, and leaves
  // avail_in at 0, which makes the first loop round read a block.
  z_stream zs_{};
};

class TDeflater {
 public:
  TDeflater() {
    if (deflateInit(&zs_, Z_BEST_COMPRESSION) != Z_OK) throw std::bad_alloc();
  }
  ~TDeflater() { deflateEnd(&zs_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  z_stream& Stream() { return zs_; }

 private:
  z_stream zs_{};
};

// Appends the inflated rest of the file to out, which holds the header.
void InflateBody(int fd, const std::string& path, TModelFileHalf half, uint64_t maxBodySize,
                 std::vector<uint8_t>& out) {
  // out already holds the header, so the body size at any point is out.size() minus
  // kModelFileHeaderSize.
  TInflater inflater;
  z_stream& zs = inflater.Stream();
  std::vector<uint8_t> in(kBlockSize);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    // Input is refilled only once it is used up; getting no bytes before Z_STREAM_END means the
    // stream is truncated.
    if (zs.avail_in == 0) {
      size_t n = ReadFull(fd, path, in.data(), in.size());
      if (n == 0) throw EModelFileError(ModelFileBodyError(half));  // the stream ends early
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(n);
    }
    // One byte beyond the limit is room enough to notice that it is passed,
    // so no more than the limit is ever held.
    uint64_t left = maxBodySize - (out.size() - kModelFileHeaderSize);
    // With 10 bytes left below the limit the chunk is 11; if inflate fills all 11, the check after
    // inflate sees the body one byte over and throws. At 0 bytes left the chunk is 1.
    size_t chunk = left >= kBlockSize ? kBlockSize : static_cast<size_t>(left) + 1;
    size_t before = out.size();
    out.resize(before + chunk);
    zs.next_out = out.data() + before;
    zs.avail_out = static_cast<uInt>(chunk);
    result = inflate(&zs, Z_NO_FLUSH);
    // Shrinks out to what inflate actually produced.
    out.resize(before + chunk - zs.avail_out);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    // Z_BUF_ERROR only means no progress was possible in this call, so the loop goes on and
    // supplies more input.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      throw EModelFileError(ModelFileBodyError(half));
    if (out.size() - kModelFileHeaderSize > maxBodySize) throw EModelFileError(ModelFileBodyError(half));
  }
}

// Appends a stored body block by block until a short block shows the end of the file.
void CopyBody(int fd, const std::string& path, std::vector<uint8_t>& out) {
  for (;;) {
    size_t before = out.size();
    out.resize(before + kBlockSize);
    size_t n = ReadFull(fd, path, out.data() + before, kBlockSize);
    out.resize(before + n);
    if (n < kBlockSize) return;
  }
}

// Writes the body as one zlib stream; false (errno set) when a write failed.
bool DeflateBody(int fd, std::span<const uint8_t> body) {
  TDeflater deflater;
  z_stream& zs = deflater.Stream();
  std::vector<uint8_t> out(kBlockSize);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    // Input is handed over in pieces of at most kBlockSize; once the last piece is taken, Z_FINISH
    // is passed. An empty body goes straight to Z_FINISH and still yields a complete stream.
    if (zs.avail_in == 0 && !body.empty()) {
      size_t n = std::min(body.size(), kBlockSize);
      // zlib declares next_in non-const; deflate only reads through it.
      zs.next_in = const_cast<Bytef*>(body.data());
      zs.avail_in = static_cast<uInt>(n);
      body = body.subspan(n);
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    result = deflate(&zs, body.empty() ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) throw std::logic_error("deflate failed");
    // Each round's output is written at once, so the output buffer can be reused.
    if (!WriteAll(fd, out.data(), out.size() - zs.avail_out)) return false;
  }
  return true;
}

// The header with flag 0xFFFF and the compressed body into fd; false (errno
// set) on failure.
bool WriteFileContent(int fd, std::span<const uint8_t> image) {
  uint8_t header[kModelFileHeaderSize];
  // The header is copied so that the flag is set in the file only, never in the caller's image.
  std::memcpy(header, image.data(), kModelFileHeaderSize);
  PutLE16(header + kFlagOffset, kModelFileCompressed);
  return WriteAll(fd, header, sizeof header) && DeflateBody(fd, image.subspan(kModelFileHeaderSize));
}

}  // namespace

const char* ModelFileBodyError(TModelFileHalf half) {
  return half == TModelFileHalf::Definition ? kModelFileBadDefinition : kModelFileBadUser;
}

// ---- header ----

void WriteModelImageHeader(TStream& image, uint16_t version) {
  // Zero initialization gives flag 0 and the zero padding.
  uint8_t header[kModelFileHeaderSize] = {};
  header[0] = static_cast<uint8_t>(kModelFileSignature);
  header[1] = static_cast<uint8_t>(kModelFileSignature >> 8);
  header[2] = static_cast<uint8_t>(kModelFileSignature >> 16);
  header[3] = static_cast<uint8_t>(kModelFileSignature >> 24);
  PutLE16(header + kVersionOffset, version);
  image.WriteBuffer(header, sizeof header);
}

uint16_t ReadModelImageHeader(TStream& image) {
  // Rewinds first so the header is read from the start whatever the stream's position; afterwards
  // the position is just past the header.
  image.SetPosition(0);
  if (image.Size() < kModelFileHeaderSize) throw EModelFileError(kModelFileInvalidType);
  uint8_t header[kModelFileHeaderSize];
  image.ReadBuffer(header, sizeof header);
  return CheckHeader(header);
}

// ---- images ----

void BuildModelImage(TMemoryStream& image, const std::function<void(TStream& body)>& writeBody) {
  image.Clear();
  WriteModelImageHeader(image);
  writeBody(image);
}

void ReadModelImage(TMemoryStream& image, TModelFileHalf half,
                    const std::function<void(TStream& body, uint16_t version)>& readBody) {
  uint16_t version = ReadModelImageHeader(image);
  // Only readBody's errors are converted; header errors raised above keep their own messages.
  try {
    readBody(image, version);
  } catch (const std::exception&) {
    throw EModelFileError(ModelFileBodyError(half));
  }
}

// ---- files ----

bool ReadModelFile(const std::string& fileName, TModelFileHalf half, TMemoryStream& image, uint64_t maxBodySize) {
  // The image is replaced only at the end, so it stays empty on a false return and after any
  // exception.
  image.Clear();
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    // A missing file reads as an empty half; any other open failure raises.
    if (errno == ENOENT) return false;
    throw CannotRead(fileName, errno);
  }
  std::vector<uint8_t> bytes(kModelFileHeaderSize);
  size_t got = ReadFull(fd.Get(), fileName, bytes.data(), kModelFileHeaderSize);
  // An empty file is also an empty half, while a partial header is refused as the wrong file type.
  if (got == 0) return false;
  if (got < kModelFileHeaderSize) throw EModelFileError(kModelFileInvalidType);
  CheckHeader(bytes.data());
  // Any nonzero flag is taken as compressed; the flag is reset afterwards so the image has the
  // memory layout.
  if (GetLE16(bytes.data() + kFlagOffset) != 0) {
    InflateBody(fd.Get(), fileName, half, maxBodySize, bytes);
    PutLE16(bytes.data() + kFlagOffset, 0);
  } else {
    CopyBody(fd.Get(), fileName, bytes);
  }
  image = TMemoryStream(std::move(bytes));
  return true;
}

void WriteModelFile(const std::string& fileName, std::span<const uint8_t> image) {
  // The header is copied out of the image, so it must be complete.
  if (image.size() < kModelFileHeaderSize) throw std::invalid_argument("model image without a header");
  // A new model file is readable by its owner only: it may hold passwords.
  WriteFileAtomically(fileName, [image](int fd) { return WriteFileContent(fd, image); }, 0600);
}

// ---- sections ----

void WriteElementSection(TStream& body, const T_V_DataElement& element) { element.SaveToStream(body); }

void ReadElementSection(TStream& body, T_V_Model* model, T_V_DataElement& element) {
  element.LoadFromStream(model, body);
}

void WriteListSection(TStream& body, const T_V_AbstractDataList& list) { list.SaveToStream(body); }

void ReadListSection(TStream& body, T_V_AbstractDataList& list) { list.LoadFromStream(body); }

// ---- where the programs find their files ----

std::string DefinitionFileName(const std::string& userFile) {
  if (userFile.empty()) {
    const std::string& folder = ProgramFolder();
    if (folder.empty()) throw std::runtime_error(kCannotGetModulePath);
    return folder + "/" + kDefinitionFileName;
  }
  // For "/data/a/user.idt" this gives "/data/a/lxrdef.idt"; a name without a slash gives plain
  // "lxrdef.idt", relative to the current folder.
  size_t slash = userFile.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : userFile.substr(0, slash + 1);
  return folder + kDefinitionFileName;
}

std::string ServerUserFileName() { return PathInProgramFolder(kDefaultUserFileName); }

std::string ServerConnectionFileName() { return PathInProgramFolder(kServerConnectionFileName); }

std::string AdminStartupUserFileName(const std::string& commandLineFile) {
  if (!commandLineFile.empty()) return commandLineFile;
  std::error_code ec;
  // The error_code form keeps a failed check from throwing; such a failure counts as the
  // definition being absent.
  if (fs::exists(PathInProgramFolder(kDefinitionFileName), ec)) return PathInProgramFolder(kDefaultUserFileName);
  return {};
}

}  // namespace vorlin
