#include "common/model/ZMVisited.h"

#include "common/model/ZMQIni.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH(tZMQVisited, TPersistent)

VORLIN_PUBLISH(TZMQVisitedAnsiString, tZMQVisited, Published<&TZMQVisitedAnsiString::Text>("Text"))

VORLIN_PUBLISH(TZMQVisitedStrings, tZMQVisited, Published<&TZMQVisitedStrings::Lines>("Lines"))

tPublishedPropertyVisitor::tPublishedPropertyVisitor()
    : VisitedKinds{TTypeKind::tkInteger, TTypeKind::tkChar,    TTypeKind::tkEnumeration, TTypeKind::tkWChar,
                   TTypeKind::tkInt64,   TTypeKind::tkString,  TTypeKind::tkLString,     TTypeKind::tkClass,
                   TTypeKind::tkFloat,   TTypeKind::tkWString, TTypeKind::tkVariant} {}

void tZMImplementsVisited::Accept(tPublishedPropertyVisitor& visitor) {
  for (const TPropInfo* p : VisitedObject.ClassInfo().SortedProps())
    if (visitor.VisitedKinds.Has(p->Kind)) visitor.VisitProperty(VisitedObject, *p);
}

void DefaultAcceptPublishedPropertyVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor) {
  tZMImplementsVisited impl(obj);
  impl.Accept(visitor);
}

void AcceptVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor) {
  if (auto* visited = dynamic_cast<IZMVisited*>(&obj))
    visited->Accept(visitor);
  else
    DefaultAcceptPublishedPropertyVisitor(obj, visitor);
}

bool Visited_StrIsIntNumber(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return ParseInt64(s).has_value();
}

int64_t Visited_OrdinalFromText(const TPropInfo& prop, const std::string& text) {
  bool integerKind = prop.Kind == TTypeKind::tkInteger || prop.Kind == TTypeKind::tkInt64;
  if (!integerKind && !Visited_StrIsIntNumber(text)) return prop.EnumType ? prop.EnumType->OrdinalOf(text) : -1;
  std::optional<int64_t> v = ParseInt64(text);
  if (!v) throw EConvertError("'" + text + "' is not a valid integer value");
  // A number that the property cannot hold would be stored cut to its width,
  // silently becoming another number.
  if (integerKind && prop.MinValue < prop.MaxValue && (*v < prop.MinValue || *v > prop.MaxValue))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return *v;
}

namespace {
TStringList* StringListOf(TPersistent& instance, const TPropInfo& prop) {
  return prop.GetObject ? dynamic_cast<TStringList*>(prop.GetObject(instance)) : nullptr;
}
}  // namespace

void tWriteIniVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) {
    Ini.WriteInteger(Section, prop.Name, prop.GetOrd(instance));
  } else if (prop.IsString() || prop.IsWideString()) {
    Ini.WriteString(Section, prop.Name, prop.GetStr(instance));
  } else if (prop.IsFloat()) {
    Ini.WriteFloat(Section, prop.Name, prop.GetFloat(instance));
  } else if (prop.IsClass()) {
    if (TStringList* list = StringListOf(instance, prop))
      Ini.WriteString(Section, prop.Name, Base64Encode(list->Text()));
  }
}

void tReadIniVisitor::VisitProperty(TPersistent& instance, const TPropInfo& prop) {
  if (prop.IsOrdinal()) {
    std::string text = Trim(Ini.ReadString(Section, prop.Name, std::to_string(prop.GetOrd(instance))));
    prop.SetOrd(instance, Visited_OrdinalFromText(prop, text));
  } else if (prop.IsString() || prop.IsWideString()) {
    prop.SetStr(instance, Ini.ReadString(Section, prop.Name, prop.GetStr(instance)));
  } else if (prop.IsFloat()) {
    prop.SetFloat(instance, Ini.ReadFloat(Section, prop.Name, prop.GetFloat(instance)));
  } else if (prop.IsClass()) {
    // A missing or empty key keeps the list as it is.
    if (TStringList* list = StringListOf(instance, prop)) {
      std::string stored = Ini.ReadString(Section, prop.Name, {});
      if (!stored.empty()) list->SetText(Base64Decode(stored));
    }
  }
}

void Visited_WriteToIni(TPersistent& obj, TZMQIniFile& ini, const std::string& section) {
  tWriteIniVisitor visitor(ini, section);
  AcceptVisitor(obj, visitor);
}

void Visited_ReadFromIni(TPersistent& obj, TZMQIniFile& ini, const std::string& section) {
  tReadIniVisitor visitor(ini, section);
  AcceptVisitor(obj, visitor);
}

}  // namespace vorlin
