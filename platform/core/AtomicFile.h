// Replacing a file safely: the new content goes to a temporary file in the
// same folder, is flushed, and is renamed over the old file, so readers and a
// crash see either the old file or the complete new one, never a truncated
// mix. A failure leaves the old file as it was and no temporary file behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vorlin {

// writeContent writes the new content to fd and returns false (errno set)
// when it cannot; it may also throw. A file that exists keeps its permissions
// (and its owner where allowed); a new file gets newFileMode. Throws
// std::runtime_error("Cannot create file \"<name>\". <reason>") on failure.
void WriteFileAtomically(const std::string& fileName, const std::function<bool(int fd)>& writeContent,
                         mode_t newFileMode = 0600);
// The same with the whole content at hand.
void WriteFileAtomically(const std::string& fileName, std::string_view content, mode_t newFileMode = 0600);

// Writes every byte (retrying short writes and interruptions); false with
// errno set on failure.
bool WriteAllToFd(int fd, const void* data, size_t size);

}  // namespace vorlin
