// Per-column settings of a list or detail page (what a column shows and
// where it links), kept in the model beside the table layout.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Collection.h"

namespace vorlin {

class TDataSet;
class TField;

// How a column is rendered, decided in this order: stored content (BlobType
// not blank), a detail link (IDDetailPage or IDDetailPageSwitch), an action
// (IDAction), a client script (javaFuncName), otherwise the plain value.
enum class TColumnAttributeKind { cakValue = 0, cakBlob = 1, cakDetailLink = 2, cakAction = 3, cakScript = 4 };

class TZMQHTMLTableColumnAttribute : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TZMQHTMLTableColumnAttribute)
  // From another attribute: every published property.
  void Assign(const TPersistent& source) override;

  TColumnAttributeKind Kind() const;

  // From a data set field: its display format (number and date fields) and,
  // for float fields, its precision (0 for other fields).
  void AssignFromField(const TField& field);
  // To a field: the display format (Boolean fields take it as their
  // true/false texts).
  void AssignToField(TField& field) const;

  std::string BlobFileExtFieldName;
  std::string BlobType;  // "memo", "image" or "multimedia"
  std::string Custom;
  std::string DisplayFormat;
  std::string FieldName;
  std::string IDAction;
  std::string IDDetailPage;
  std::string IDDetailPageSwitch;
  std::string InputType;
  bool IsDocumentURL = false;
  bool isLinkParam = false;
  bool IsVisible = true;
  std::string javaFuncName;
  std::string javaFuncTarget;
  int Precision = 2;
  bool RowIdentifier = false;
  bool Transliterate = true;
};

class TZMQHTMLTableColumnAttributes : public TCollectionOf<TZMQHTMLTableColumnAttribute> {
 public:
  // The first attribute of that field name (ASCII case ignored); none.
  TZMQHTMLTableColumnAttribute* FindByFieldName(std::string_view name);
  const TZMQHTMLTableColumnAttribute* FindByFieldName(std::string_view name) const;
  // The field name of the last attribute marked RowIdentifier; empty.
  std::string RowIdentifierField() const;
  // Refills the collection with one attribute per field of the data set
  // (only FieldName set); an earlier attribute of the same field name is
  // copied onto the new one, so its settings survive.
  void SyncWithDataSet(TDataSet& dataSet);
  // Replaces every link (IDAction, IDDetailPage, IDDetailPageSwitch) equal
  // to from (ASCII case ignored) by to; returns how many changed.
  int ReplaceLink(const std::string& from, const std::string& to);
};

}  // namespace vorlin
