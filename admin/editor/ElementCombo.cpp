/*
 * Fills combo boxes from a model list through the item class's string getter for a named property,
 * storing each element's InstanceID as item data, and reads that data back for the current item.
 */
#include "admin/editor/ElementCombo.h"

#include <QComboBox>

#include <stdexcept>

#include "common/model/V_Objects.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

const char* const kInvalidPropertyName = "Invalid property name %s";

void FillElementCombo(QComboBox& combo, const T_V_AbstractDataList& list, std::string_view propName,
                      std::string_view selectedID,
                      const std::function<bool(const T_V_DataElement&)>& include) {
  const TClassInfo* itemClass = list.ItemClass();
  const TPropInfo* prop = itemClass ? itemClass->FindProp(propName) : nullptr;
  if (!prop || !prop->GetStr) {
    // The message replaces %s with propName, e.g. "Invalid property name Foo" for Foo.
    const std::string_view format = kInvalidPropertyName;
    const size_t at = format.find("%s");
    std::string message(format.substr(0, at));
    message.append(propName).append(format.substr(at + 2));
    throw std::invalid_argument(message);
  }
  combo.clear();
  combo.addItem(QString());
  for (int i = 0; i < list.Count(); ++i) {
    const T_V_DataElement& element = list.Items(i);
    if (include && !include(element)) continue;
    combo.addItem(QString::fromStdString(prop->GetStr(element)), QString::fromStdString(element.InstanceID()));
    // Each match moves the selection, so when several IDs match, the last one stays selected.
    if (!selectedID.empty() && SameText(element.InstanceID(), selectedID)) combo.setCurrentIndex(combo.count() - 1);
  }
  if (selectedID.empty() || combo.currentIndex() < 0) combo.setCurrentIndex(0);
}

std::string SelectedElementID(const QComboBox& combo) {
  // The leading empty item carries no data, so it reads as an empty ID as well.
  return combo.currentIndex() < 0 ? std::string() : combo.currentData().toString().toStdString();
}

}  // namespace vorlin
