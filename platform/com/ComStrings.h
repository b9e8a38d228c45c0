// IStrings: an ordered list of strings read by count and index, and a list
// object over a copy of the strings.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/com/Variant.h"

namespace vorlin {

class IStrings : public IUnknown {
 public:
  static constexpr IID iid{0xEE05DFE2, 0x5549, 0x11D0, {0x9E, 0xA9, 0x00, 0x20, 0xAF, 0x3D, 0x82, 0xDA}};
  virtual HRESULT Count(int32_t* count) = 0;
  // The item at index (from 0) as text; E_INVALIDARG-like failure (E_FAIL)
  // outside the list.
  virtual HRESULT Item(int32_t index, Variant* item) = 0;

 protected:
  ~IStrings() = default;
};

class TStringsObject final : public ComObject<IStrings> {
 public:
  explicit TStringsObject(std::vector<std::string> items) : items_(std::move(items)) {}
  HRESULT Count(int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<int32_t>(items_.size());
    return S_OK;
  }
  HRESULT Item(int32_t index, Variant* item) override {
    if (item == nullptr) return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_FAIL;
    try {
      *item = Variant(items_[static_cast<size_t>(index)]);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  std::vector<std::string> items_;
};

// Every item of a list, in order; raises std::runtime_error naming the
// failing call.
inline std::vector<std::string> ReadStrings(IStrings& list) {
  int32_t count = 0;
  HRESULT status = list.Count(&count);
  if (Failed(status)) throw std::runtime_error("IStrings.Count failed with " + HResultText(status));
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) {
    Variant item;
    status = list.Item(i, &item);
    if (Failed(status)) throw std::runtime_error("IStrings.Item failed with " + HResultText(status));
    items.push_back(item.AsText());
  }
  return items;
}

}  // namespace vorlin
