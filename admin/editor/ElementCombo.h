// Combo boxes that offer elements of a model list by one of their names and
// give back the chosen element's identity.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QComboBox;

namespace vorlin {

class T_V_AbstractDataList;
class T_V_DataElement;

extern const char* const kInvalidPropertyName;  // "Invalid property name %s"

// An empty first item, then one item per element of list showing its string
// property propName and carrying its identity; the element selectedID
// (letters regardless of case, as the model finds identities) is selected,
// else the empty item. Raises kInvalidPropertyName when the list's item
// class has no such property. With include, only the elements it accepts
// are offered.
void FillElementCombo(QComboBox& combo, const T_V_AbstractDataList& list, std::string_view propName,
                      std::string_view selectedID,
                      const std::function<bool(const T_V_DataElement&)>& include = {});
// The identity the selected item carries; empty for none or the empty item.
std::string SelectedElementID(const QComboBox& combo);

}  // namespace vorlin
