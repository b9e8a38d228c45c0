/*
 * Decides what a visitor sees of an exception. The database, file, file-system, model-file and
 * picture exception types count as server faults: they are logged under a reference and replaced
 * by a plain notice. Any other exception's what() text is returned unchanged.
 */
#include "server/pages/ErrorNotice.h"

#include <filesystem>

#include "common/model/ObjModelFiles.h"
#include "platform/core/FileError.h"
#include "platform/core/ServerLog.h"
#include "platform/db/DbError.h"
#include "platform/image/JpegPicture.h"

namespace vorlin {

bool IsServerFault(const std::exception& error) {
  return dynamic_cast<const EDatabaseError*>(&error) || dynamic_cast<const EFileError*>(&error) ||
         dynamic_cast<const std::filesystem::filesystem_error*>(&error) ||
         dynamic_cast<const EModelFileError*>(&error) || dynamic_cast<const EPictureError*>(&error);
}

std::string FaultNoticeText(std::string_view failure, bool showDetails, bool english) {
  const std::string reference = ServerLogWithReference(TLogLevel::Error, failure);
  std::string text = FailureNoticeText(reference, english);
  // Details follow the reference notice after a single space.
  if (showDetails) text.append(" ").append(failure);
  return text;
}

std::string ErrorNoticeText(const std::exception& error, bool showDetails, bool english) {
  if (!IsServerFault(error)) return error.what();
  return FaultNoticeText(error.what(), showDetails, english);
}

}  // namespace vorlin
