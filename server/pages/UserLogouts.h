// When each account last logged out, so that a logout ends every user cookie
// of the account issued before it, on every browser, also after a restart
// of the server.
//
// The times live in a file beside the user cookie's secret (one line
// "account<TAB>milliseconds since 1970" each), replaced whole on every
// logout; instances that share the secret file share this one, and a change
// that another instance made is read again before the next check.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorlin {

class TUserLogouts {
 public:
  explicit TUserLogouts(std::string fileName) : fileName_(std::move(fileName)) {}
  // The one object of the file in this process.
  static std::shared_ptr<TUserLogouts> ForFile(const std::string& fileName);

  // The account logged out at the time. Throws std::runtime_error when the
  // file cannot be written (the time is still kept in memory).
  void Record(const std::string& account, int64_t at);
  // The time of the account's last logout; 0 when it never logged out.
  int64_t LastLogout(std::string_view account);

  const std::string& FileName() const { return fileName_; }

 private:
  // Reads the file again when it changed since it was last read. The caller
  // holds mutex_.
  void Refresh();

  std::string fileName_;
  std::mutex mutex_;
  std::map<std::string, int64_t, std::less<>> logouts_;
  // What the file was when it was last read or written.
  struct TFileState {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const TFileState&) const = default;
  } read_;
};

}  // namespace vorlin
