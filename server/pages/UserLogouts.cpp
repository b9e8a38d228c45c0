/*
 * Keeps, per account, the latest logout time, backed by one shared file that other processes may
 * also rewrite. ForFile hands out one object per file name in the process. Each public call takes
 * the object's mutex and first runs Refresh, which merges the file into memory only when its
 * inode, size or modification time differ from the last read or write.
 */
#include "server/pages/UserLogouts.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/core/AtomicFile.h"

namespace vorlin {

namespace {

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<TUserLogouts> TUserLogouts::ForFile(const std::string& fileName) {
  static std::mutex lock;
  // Weak pointers let an object go once no caller holds it; a later call for the same name then
  // builds a fresh one.
  static std::map<std::string, std::weak_ptr<TUserLogouts>> objects;
  std::lock_guard guard(lock);
  std::shared_ptr<TUserLogouts> object = objects[fileName].lock();
  if (!object) {
    object = std::make_shared<TUserLogouts>(fileName);
    objects[fileName] = object;
  }
  return object;
}

void TUserLogouts::Refresh() {
  struct stat st {};
  TFileState now;
  // A missing file leaves now at its defaults, which equal the initial read_, so nothing is read
  // and the known times stay.
  if (::stat(fileName_.c_str(), &st) == 0) now = {true, st.st_ino, st.st_size, ModifiedNs(st)};
  if (now == read_) return;
  // A file written by another instance: its times join those known here (a
  // logout never becomes undone).
  std::ifstream in(fileName_);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    try {
      // Times are merged by maximum, so an older line in the file never lowers a time already
      // known here.
      const int64_t at = std::stoll(line.substr(tab + 1));
      int64_t& known = logouts_[line.substr(0, tab)];
      if (at > known) known = at;
    } catch (const std::exception&) {
      // A line that is no time was not written here; it ends nothing.
    }
  }
  read_ = now;
}

void TUserLogouts::Record(const std::string& account, int64_t at) {
  std::lock_guard guard(mutex_);
  Refresh();
  int64_t& known = logouts_[account];
  if (at > known) known = at;
  std::ostringstream text;
  for (const auto& [name, time] : logouts_) text << name << '\t' << time << '\n';
  WriteFileAtomically(fileName_, text.str());
  struct stat st {};
  // The state after this process's own write is stored, so the next Refresh does not read the file
  // back.
  if (::stat(fileName_.c_str(), &st) == 0) read_ = {true, st.st_ino, st.st_size, ModifiedNs(st)};
}

int64_t TUserLogouts::LastLogout(std::string_view account) {
  std::lock_guard guard(mutex_);
  Refresh();
  const auto found = logouts_.find(account);
  return found == logouts_.end() ? 0 : found->second;
}

}  // namespace vorlin
