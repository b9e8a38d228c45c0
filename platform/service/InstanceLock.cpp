#include "platform/service/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vorlin {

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

}  // namespace vorlin
