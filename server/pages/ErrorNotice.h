// What a visitor is shown of a failure.
//
// Failures of the server's own resources (the database, files, mail) carry
// texts for the operator: the database's message with SQL and details,
// file paths, the mail server's address and answer. Such a failure is
// written to the server log under a new reference, and the visitor reads a
// plain message with that reference instead (FailureNoticeText); the
// failure's own text follows only when the application's author asks for it
// (the option show_error_details). Every other failure's message was
// written for the visitor (a refused form, an action's outcome, "Cross link
// not allowed") and is shown as it is.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vorlin {

// The database, a file, the file system or a model file failed.
bool IsServerFault(const std::exception& error);

// The text to show for error; a server fault is logged here (once per call).
std::string ErrorNoticeText(const std::exception& error, bool showDetails, bool english = false);

// The same for a failure that is a server fault by where it comes from (the
// mail component's answer): logged, and shown as the plain message.
std::string FaultNoticeText(std::string_view failure, bool showDetails, bool english = false);

}  // namespace vorlin
