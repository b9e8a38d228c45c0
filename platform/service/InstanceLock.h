// The single-instance rule of the server: one running server per application
// folder. A named lock is an exclusive flock on the file "<name>.lock" in a
// folder; the kernel drops it when the holding process ends, however it ends,
// so a crashed server never blocks the next start.
#pragma once

#include <sys/types.h>

#include <string>

namespace vorlin {

class TInstanceLock {
 public:
  // The lock file is folder + "/" + name + ".lock"; nothing is opened yet.
  TInstanceLock(const std::string& folder, const std::string& name);
  // Releases the lock when held.
  ~TInstanceLock();

  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // True when this object now holds the lock (also when it held it already);
  // false when another holder has it. Never blocks. Throws std::system_error
  // when the lock file cannot be opened or locked for another reason.
  bool TryAcquire();
  bool Held() const { return fd_ >= 0; }
  // Writes this process's id into the held lock file (one line), so that a
  // monitoring program knows whom to signal. Throws std::system_error.
  void RecordPid();
  // The process recorded in the lock file at path when that process holds
  // the lock right now; 0 when the file is missing, names no process, or
  // its process no longer holds the lock (a stale id must never be
  // signalled: the number may belong to another program by now). Looks at
  // the system's table of file locks and so never takes the lock itself,
  // which could make a server that is just starting give up.
  static pid_t RunningHolder(const std::string& path);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace vorlin
