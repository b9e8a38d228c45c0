/*
 * Builds the printable confirmation of one order. It reads the order's header row, limited to the
 * given customer, and the order's lines, then fills the template's head once, its row section once
 * per line and its foot. A tag handler looks each tag name up in those two data sets. The handler
 * is told through InRows whether the current line's columns apply, so the InRows calls must
 * surround the row loop.
 */
#include "plugins/demo/OrderConfirmation.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/db/Command.h"
#include "platform/web/PageProducer.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

// The customer's key is part of the condition, so another customer's order
// reads exactly like a missing one.
const char* const kOrderSelect =
    "select o.cislo, o.datum, s.nazev as stav, o.celkem, o.poznamka, z.nazev as zakaznik, z.ico, z.ulice, z.mesto,"
    " z.psc from objednavky o join zakaznici z on z.id = o.zakaznik_id join stavy_objednavek s on s.kod = o.stav"
    " where o.id = :PID and o.zakaznik_id = :zakaznik";

// Only the order key is bound here, because the header query has already tied the order to the
// customer; lines come in the order of p.id.
const char* const kLinesSelect =
    "select r.kod, r.nazev as zbozi, p.mnozstvi, p.cena_za_kus, p.mnozstvi * p.cena_za_kus as castka"
    " from polozky_objednavek p join produkty r on r.id = p.produkt_id where p.objednavka_id = :PID order by p.id";

// Sets the display formats right after opening: decimals through SetDecimalDisplayFormat, and each
// date column as d.m.yyyy, which shows day and month without leading zeros.
std::unique_ptr<TDataSet> OpenRows(TADOConnection& connection, const char* sql, std::vector<TParameter> keys) {
  TADOCommand command(connection);
  command.SetCommandText(sql);
  BindParameters(command, std::move(keys));
  std::unique_ptr<TDataSet> rows = command.Open();
  SetDecimalDisplayFormat(*rows);
  for (int i = 0; i < rows->FieldCount(); ++i) {
    if (rows->Fields(i).DataType() == TFieldType::ftDate) rows->Fields(i).DisplayFormat = "d.m.yyyy";
  }
  return rows;
}

// The producer holds this handler through std::ref, so an InRows change made on this object
// reaches the handler the producer calls.
class TConfirmationTags {
 public:
  TConfirmationTags(TDataSet& order, TDataSet& lines) : order_(order), lines_(lines) {}

  // Between head and foot the line's columns come first.
  void InRows(bool inRows) { inRows_ = inRows; }

  // A tag that matches nothing leaves replaceText untouched. tag_date is checked first, then the
  // current line's columns, and only then the order's columns. Once the lines are at Eof, only the
  // order is searched.
  void operator()(TTag, std::string_view name, const TStringList& params, std::string& replaceText) const {
    if (SameAsciiText(name, "tag_date")) {
      replaceText = ZMQHTMLEncode(FormatDateTime("d.m.yyyy hh:nn", Now()));
    } else if (TField* field = inRows_ && !lines_.Eof() ? lines_.FindField(name) : nullptr) {
      replaceText = ColumnTagText(*field, params);
    } else if (TField* column = order_.FindField(name)) {
      replaceText = ColumnTagText(*column, params);
    }
  }

 private:
  TDataSet& order_;
  TDataSet& lines_;
  // False in the head and foot, so line columns are not filled there.
  bool inRows_ = false;
};

}  // namespace

TOrderConfirmation BuildOrderConfirmation(TADOConnection& connection, int32_t order, int32_t customer) {
  // The template is read before any query, so a missing template fails the action without touching
  // the database.
  TTemplateSections sections = ReadTemplateSections(RequirePluginTemplate("potvrzeni.htm"));
  // The same PID parameter serves both queries.
  TParameter key = InputParameter("PID", TFieldType::ftInteger, TDbValue(order));
  std::unique_ptr<TDataSet> header =
      OpenRows(connection, kOrderSelect, {key, InputParameter("zakaznik", TFieldType::ftInteger, TDbValue(customer))});
  // An empty header covers both an unknown order and another customer's order, so both give the
  // same message.
  if (header->IsEmpty()) throw std::runtime_error(kOrderNotFound);
  std::unique_ptr<TDataSet> lines = OpenRows(connection, kLinesSelect, {key});

  TConfirmationTags tags(*header, *lines);
  TPageProducer producer;
  producer.SetOnHTMLTag(std::ref(tags));
  std::string page = producer.ContentFromString(sections.head);
  // The row section is produced once per line while lines stands on that line; InRows(false)
  // afterwards keeps line columns out of the foot.
  tags.InRows(true);
  for (; !lines->Eof(); lines->Next()) page += producer.ContentFromString(sections.row);
  tags.InRows(false);
  page += producer.ContentFromString(sections.foot);
  // cislo comes from the header's only row and is returned as text beside the page.
  return {header->FieldByName("cislo").AsString(), std::move(page)};
}

}  // namespace vorlin
