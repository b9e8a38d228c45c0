// The server's own messages for its operator: failures of requests, of files
// read while running and of the request log, one line each. The request log
// (one line per request) is a separate thing and keeps its format.
//
// A line goes to standard error with a syslog priority prefix ("<3>") when
// standard error is the systemd journal (JOURNAL_STREAM names it), else with
// a level word ("error: "). Thread-safe; a line is written whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorlin {

enum class TLogLevel { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// Writes one line (line breaks in the message become spaces).
void ServerLog(TLogLevel level, std::string_view message);

// Writes one line prefixed with a new reference and returns the reference
// ("E-1A2B3C4D"), which a page can show to the visitor so that the operator
// finds the line.
std::string ServerLogWithReference(TLogLevel level, std::string_view message);

// What a visitor reads about a failure that was logged under reference: that
// the server failed, in plain words, and the reference to give the operator
// (never the failure's own text, which may name files, SQL or servers).
std::string FailureNoticeText(std::string_view reference, bool english = false);

// Writes the line only when key's last logged message differs from this
// one, so that a fault met on every refresh is logged once. ServerLogClear
// forgets the key (the fault is gone), so that it is logged again if it
// comes back; it returns whether a fault was logged under the key (so that
// the caller can tell that it is gone). ServerLogOnce returns whether the
// line was written.
bool ServerLogOnce(const std::string& key, TLogLevel level, std::string_view message);
bool ServerLogClear(const std::string& key);

// Tests: every line goes to sink as well (nullptr removes it).
using TServerLogSink = std::function<void(TLogLevel, std::string_view)>;
void SetServerLogSink(TServerLogSink sink);

}  // namespace vorlin
