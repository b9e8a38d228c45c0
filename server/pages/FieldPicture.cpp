// The binding of pictures to BLOB fields, kept apart from the picture
// routines so that those need no data layer.
#include "platform/db/Field.h"
#include "server/pages/GrphUtil.h"
#include "server/pages/ZMQDBImg.h"

namespace vorlin {

void TZMQDBImage::LoadFromField(const TField& field) {
  if (field.IsNull()) {
    Clear();
    return;
  }
  LoadFromBytes(field.Value().AsBytes());
}

std::unique_ptr<TJpegPicture> PictureFromField(const TField* field, int maxWidth, int maxHeight) {
  if (!field || field->IsNull()) return nullptr;
  TZMQDBImage decoder(maxWidth, maxHeight);
  decoder.LoadFromField(*field);
  std::unique_ptr<TJpegPicture> picture = decoder.TakePicture();
  if (!picture) return nullptr;
  if (maxWidth <= 0) maxWidth = picture->Width();
  if (maxHeight <= 0) maxHeight = picture->Height();
  FitPicture(*picture, maxWidth, maxHeight, false);
  return picture;
}

}  // namespace vorlin
