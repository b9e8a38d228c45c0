#include "platform/service/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vorlin {

namespace {

pid_t RecordedPid(const std::string& path) {
  std::ifstream in(path);
  long long pid = 0;
  if (!(in >> pid) || pid <= 0 || pid != static_cast<pid_t>(pid)) return 0;
  return static_cast<pid_t>(pid);
}

// The kernel's name of a file in its lock table: "MAJ:MIN:INODE", the
// device numbers in hex of at least two digits.
std::string LockTableFileId(const struct stat& st) {
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return id;
}

// Whether the lock table holds an exclusive flock of pid on the file.
bool HoldsFlock(pid_t pid, const std::string& fileId) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, holder, file;
    // Waiting requests carry "->" after the number and hold nothing.
    if (!(fields >> number >> kind >> mode >> access >> holder >> file)) continue;
    if (kind == "FLOCK" && access == "WRITE" && holder == std::to_string(pid) && file == fileId) return true;
  }
  return false;
}

}  // namespace

TInstanceLock::TInstanceLock(const std::string& folder, const std::string& name)
    : path_(folder + "/" + name + ".lock") {}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the flock
}

bool TInstanceLock::TryAcquire() {
  if (fd_ >= 0) return true;
  // O_CLOEXEC: a child process must not inherit (and so prolong) the lock.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open lock file " + path_);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    throw std::system_error(err, std::generic_category(), "Cannot lock " + path_);
  }
  fd_ = fd;
  return true;
}

void TInstanceLock::RecordPid() {
  std::string line = std::to_string(::getpid()) + "\n";
  if (fd_ < 0 || ::ftruncate(fd_, 0) != 0 ||
      ::pwrite(fd_, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size()))
    throw std::system_error(fd_ < 0 ? EBADF : errno, std::generic_category(), "Cannot record the process in " + path_);
}

pid_t TInstanceLock::RunningHolder(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  pid_t pid = RecordedPid(path);
  return pid != 0 && HoldsFlock(pid, LockTableFileId(st)) ? pid : 0;
}

}  // namespace vorlin
