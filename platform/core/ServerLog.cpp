/*
 * Writes operator messages as single lines to standard error, under one process-wide mutex that
 * also guards the optional test sink and the keys kept by ServerLogOnce. Each public entry
 * flattens the message first, then takes the lock and hands the line to WriteLocked, so a line is
 * printed and flushed whole and the sink sees the same text.
 */
#include "platform/core/ServerLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>

namespace vorlin {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

TServerLogSink& Sink() {
  static TServerLogSink sink;
  return sink;
}

std::map<std::string, std::string>& OnceKeys() {
  static std::map<std::string, std::string> keys;
  return keys;
}

bool ToJournal() {
  // Read once, at first use; a later change to the environment is not seen.
  static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  return journal;
}

const char* LevelWord(TLogLevel level) {
  switch (level) {
    case TLogLevel::Error: return "error";
    case TLogLevel::Warning: return "warning";
    case TLogLevel::Notice: return "notice";
    case TLogLevel::Info: return "info";
  }
  // Reached only for a value outside the four levels, which is then written as an error.
  return "error";
}

std::string OneLine(std::string_view message) {
  std::string line(message);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

// Caller holds LogMutex.
void WriteLocked(TLogLevel level, const std::string& line) {
  if (ToJournal())
    std::fprintf(stderr, "<%d>%s\n", static_cast<int>(level), line.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", LevelWord(level), line.c_str());
  std::fflush(stderr);
  // The sink runs while the mutex is held, so it must not log through these functions itself.
  if (Sink()) Sink()(level, line);
}

std::string NewReference() {
  static std::atomic<unsigned> counter{0};
  // The seed is drawn once per process; the counter gives each call a new value.
  static const unsigned seed = std::random_device{}();
  const unsigned value = (seed * 2654435761u) ^ (counter.fetch_add(1) * 40503u + 0x9E3779B9u);
  char text[16];
  // %08X pads to eight uppercase digits, so a value of 0x1F gives "E-0000001F".
  std::snprintf(text, sizeof text, "E-%08X", value);
  return text;
}

}  // namespace

void ServerLog(TLogLevel level, std::string_view message) {
  const std::string line = OneLine(message);
  std::lock_guard lock(LogMutex());
  WriteLocked(level, line);
}

std::string ServerLogWithReference(TLogLevel level, std::string_view message) {
  std::string reference = NewReference();
  ServerLog(level, reference + " " + std::string(message));
  return reference;
}

std::string FailureNoticeText(std::string_view reference, bool english) {
  if (english)
    return "The server could not complete the request. The administrator finds the cause in the server's log under " +
           std::string(reference) + ".";
  return "Požadavek se na serveru nepodařilo vyřídit. Správce najde příčinu v záznamu serveru pod číslem " +
         std::string(reference) + ".";
}

bool ServerLogOnce(const std::string& key, TLogLevel level, std::string_view message) {
  const std::string line = OneLine(message);
  std::lock_guard lock(LogMutex());
  // The stored text is the flattened line, so messages that differ only in line breaks versus
  // spaces count as the same.
  auto [it, inserted] = OnceKeys().try_emplace(key, line);
  if (!inserted) {
    if (it->second == line) return false;
    // A new message under a known key replaces the stored one and is written, so a changed fault
    // is logged again.
    it->second = line;
  }
  WriteLocked(level, line);
  return true;
}

bool ServerLogClear(const std::string& key) {
  std::lock_guard lock(LogMutex());
  return OnceKeys().erase(key) > 0;
}

void SetServerLogSink(TServerLogSink sink) {
  std::lock_guard lock(LogMutex());
  Sink() = std::move(sink);
}

}  // namespace vorlin
