/*
 * Replaces a file through a temporary made by mkostemp in the target's own folder (a dot, the file
 * name and six generated characters), then renamed over the target. The caller's writer runs
 * first; then the old file's permissions are copied (or newFileMode is applied), the data is
 * fsynced, the descriptor is closed, the file is renamed, and the folder is synced. Any failure
 * unlinks the temporary and throws EFileError with the first errno recorded.
 */
#include "platform/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/core/FileError.h"

namespace vorlin {

namespace {

EFileError CannotCreate(const std::string& fileName, int error) {
  // An errno of 0 would print a success text, so EIO supplies a reason for the message instead.
  return EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error ? error : EIO));
}

// Makes the rename durable. Best effort: the new file is in place already,
// and a folder that cannot be flushed is no reason to report a failure.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

bool TakeOverPermissions(int fd, const std::string& fileName, mode_t newFileMode) {
  struct stat old {};
  // When stat fails, there is no old file to follow and newFileMode applies. Otherwise its
  // permission bits, including setuid, setgid and sticky (07777), are copied.
  if (::stat(fileName.c_str(), &old) != 0) return ::fchmod(fd, newFileMode) == 0;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  (void)!::fchown(fd, old.st_uid, old.st_gid);  // only root may; others keep their own
  return true;
}

}  // namespace

bool WriteAllToFd(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes would loop forever; EIO gives the caller an errno to report.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void WriteFileAtomically(const std::string& fileName, const std::function<bool(int fd)>& writeContent,
                         mode_t newFileMode) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  // A bare file name has no parent path. "." keeps the temporary beside the target, so rename
  // stays within one file system.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  std::string temporary = (fs::path(folder) / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkostemp overwrites the XXXXXX in place, which is why temporary is a mutable string.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw CannotCreate(fileName, errno);

  bool ok = false;
  int error = 0;
  try {
    // The checks short-circuit: permissions are set only after the content succeeded, and fsync
    // runs only after both. errno is read before close can change it.
    ok = writeContent(fd) && TakeOverPermissions(fd, fileName, newFileMode) && ::fsync(fd) == 0;
    error = ok ? 0 : errno;
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  // The descriptor is always closed, but a close error counts only when nothing failed before it,
  // so the first error is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), fileName.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    throw CannotCreate(fileName, error);
  }
  SyncFolder(folder);
}

void WriteFileAtomically(const std::string& fileName, std::string_view content, mode_t newFileMode) {
  WriteFileAtomically(
      fileName, [content](int fd) { return WriteAllToFd(fd, content.data(), content.size()); }, newFileMode);
}

}  // namespace vorlin
