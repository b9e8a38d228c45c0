// The control pipe of a service: a FIFO in the runtime folder through which
// the service hands one reply to one reader (a monitoring program that asked
// for it with a signal). The service side creates the FIFO, waits a bounded
// time for the reader, writes the reply and removes the FIFO again; the
// reader side waits for the FIFO to appear and reads the reply to its end.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// The folder for sockets and pipes: the first entry of $RUNTIME_DIRECTORY
// (systemd sets it for a unit with RuntimeDirectory=), else the application
// folder.
std::string RuntimeFolder();

// RuntimeFolder() + "/lxr_pipe_" + serviceName.
std::string ControlPipePath(const std::string& serviceName);

enum class TPipeOutcome {
  Delivered,     // every byte went to a reader
  NoReader,      // no reader came within the wait
  ReaderLeft,    // the reader closed its end before it had everything
  CannotCreate,  // the FIFO could not be made (a folder or a foreign file stands there)
};

// Makes path a fresh FIFO (mode 0600) for one reader and writes data to the
// first reader that opens it. Whatever stood at path before (a FIFO left by
// an ended process, a regular file, a symbolic link) is removed, never
// followed. Waits at most readerWait for the reader to open the FIFO and to
// take the bytes; the FIFO is removed before returning. Never raises
// SIGPIPE in the process.
TPipeOutcome ServeReplyOnFifo(const std::string& path, std::string_view data, std::chrono::milliseconds readerWait);

// The reader's side: waits at most `wait` for a FIFO at path and for a
// writer, and returns everything the writer wrote until it closed; nothing
// when the time ran out first. A FIFO that is replaced while waiting (a
// stale one removed by the writer) is left for the new one.
std::optional<std::string> ReadReplyFromFifo(const std::string& path, std::chrono::milliseconds wait);

}  // namespace vorlin
