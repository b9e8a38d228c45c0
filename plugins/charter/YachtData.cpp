/*
 * Renders an order's contract page by expanding the template's tags from the order's data sets.
 * The viewer is checked first. TContractData then opens every data set the template may need, and
 * the producer calls ContractTag for each tag it meets. ContractTag serves named tables and
 * values, and it hands prefixed column names to ColumnTag and ColumnText. The data sets stay open
 * only while Content() runs.
 */
#include "plugins/charter/YachtData.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/html/acgiHtml.h"
#include "platform/core/FormatSettings.h"
#include "platform/web/PageProducer.h"
#include "plugins/common/ActionSupport.h"
#include "plugins/common/ActionTable.h"

namespace vorlin {

namespace {

const char* const kMoneyFormat = "###,##0.00";

// A contract shows its order to the session that made it and to the
// customer's account, and to nobody else.
bool ViewerMayOpen(TADOConnection& connection, int orderKey, const TContractViewer& viewer) {
  // An empty viewer e-mail never matches, because of the :email <> '' test, so a visitor without
  // an account needs the order's session. E-mails are compared without surrounding blanks and
  // letter case.
  std::unique_ptr<TDataSet> rows = OpenBound(
      connection,
      "select 1 from POBJEDN o left outer join Adresar a on a.IdAdresar = o.IdAdresar"
      " where o.IdPObjednavky = :id and (o.SessionID = :session"
      " or (:email <> '' and lower(trim(a.EMAIL)) = lower(trim(:email))))",
      {InputParameter("id", TFieldType::ftInteger, TDbValue(orderKey)),
       InputParameter("session", TFieldType::ftString, TDbValue(viewer.sessionID)),
       InputParameter("email", TFieldType::ftString, TDbValue(viewer.accountEmail))});
  return !rows->IsEmpty();
}

// kind is spliced into the SQL as a condition on the text's typ, for example "typ = 0"; the order
// key is still bound as :id.
std::string ExtrasText(const char* kind) {
  return std::string("select popis, cena, '' as mena from (select x.* from textyxml x join pripllode pl"
                     " on pl.idtextyxml = x.idtextyxml where pl.idpobjednavky = :id and x.") +
         kind + ") a order by popis";
}

// The order's data sets, open while the template is expanded.
class TContractData {
 public:
  // All data sets are opened here, before any tag is expanded, so a query error surfaces before
  // the page is produced.
  TContractData(TADOConnection& connection, int orderKey) : connection_(connection), orderKey_(orderKey) {
    // CenaPoSleve is the total after the discount, and Doplatek is what remains after the deposit.
    // ZalohaKc converts the deposit at the selling rate of the receipt day. ZakladniCena sums the
    // accommodation lines.
    TblPobjedn = Open(
        "select po.*, m.nazev as menanazev, po.CenaCelkem - po.Sleva as CenaPoSleve,"
        " po.CenaCelkem - po.Sleva - po.Zaloha as Doplatek, ku.kurzprodej, ku.kurzprodej * po.zaloha as ZalohaKc,"
        " (select sum(cena) from polpobj where idpobjednavky = po.IdPObjednavky and Cislo = 'Ubytování')"
        " as ZakladniCena from POBJEDN po left outer join meny m on m.idmeny = po.Mena"
        " left outer join kurz ku on ku.mena = po.Mena and ku.datum = po.datprijeti where po.IdPObjednavky = :id");
    TblPolPobj = Open("select * from POLPOBJ where IdPObjednavky = :id");
    QueryPovinne = Open(ExtrasText("typ = 0"));
    QueryNepovinne = Open(ExtrasText("typ = 1"));
    QueryOstatni = Open(ExtrasText("typ > 1"));
    QueryPriplatky = Open(
        "select * from polpobj where idpobjednavky = :id and coalesce(TEXT, '') <> '' and CISLO <> 'Ubytování'"
        " order by IdPolPObj");
    QueryUbytovani = Open(
        "select nazev, nazev2, ulice, psc, obec, stat, tel1, tel2, pristav, marina from (select a.*,"
        " z.nazev as pristav, z.podnazev as marina from adresar a join zajezdy z on z.idhotel = a.idadresar"
        " join polpobj p on p.idzajezd = z.idzajezdy where p.idpobjednavky = :id) a");
    // The bank account is the one named by the latest company row whose year is not after the
    // current year. It does not depend on the order, so it takes no :id.
    QueryBanka = connection_.Open(
        "select * from defbank where iddefbank = (select ucet from firma"
        " where rok <= extract(year from localtimestamp) order by rok desc limit 1)");
    // The currency name is read from the order's row and used for every price shown in the order's
    // currency.
    MenaNazev = TblPobjedn->FieldByName("menanazev").AsString();
  }

  std::unique_ptr<TDataSet> TblPobjedn, TblPolPobj, QueryPovinne, QueryNepovinne, QueryOstatni, QueryPriplatky,
      QueryUbytovani, QueryBanka;
  std::string MenaNazev;

 private:
  std::unique_ptr<TDataSet> Open(const std::string& sql) {
    return OpenBound(connection_, sql, {InputParameter("id", TFieldType::ftInteger, TDbValue(orderKey_))});
  }

  TADOConnection& connection_;
  int orderKey_;
};

// For example, 1234.5 in EUR gives "1,234.50 EUR", following the format's grouping and two
// decimals.
std::string Money(double value, const std::string& currency) { return FormatFloat(kMoneyFormat, value) + " " + currency; }

// A table of texts and prices: the caption heads the first column, the
// price column shows what price makes of the record's CENA.
std::string PriceTable(TDataSet& rows, const char* textField, const std::string& caption,
                       const std::function<std::string(double)>& price) {
  // A tag whose data set has no rows expands to nothing, table and caption included.
  if (rows.IsEmpty()) return {};
  const std::vector<TTableColumn> columns = {{textField, textField, "", "style=\"width:10em;\""},
                                             {"CENA", "CENA", "", "style=\"width:10em;\""}};
  // Row 0 is the heading row: the caption replaces the first column's heading and the price
  // column's heading is blanked. In the data rows the price column is replaced by the price
  // callback's text for the record's CENA.
  return DataSetTable(rows, columns, "", 999, [&](int row, int column, std::string& cell) {
    if (row == 0) {
      cell = column == 0 ? caption : "&nbsp;";
    } else if (column == 1) {
      cell = price(rows.FieldByName("CENA").AsFloat());
    } else if (column != 0) {
      cell = "&nbsp;";
    }
  });
}

// Extras priced at nothing are included in the price.
std::string ExtrasTable(TDataSet& extras, const std::string& caption) {
  // Anything below 0.00001 counts as zero and shows "v ceně". Other prices are always shown in
  // EUR, whatever the order's currency.
  return PriceTable(extras, "POPIS", caption, [](double price) {
    return price < 0.00001 ? std::string("v ceně") : FormatFloat(kMoneyFormat, price) + " EUR";
  });
}

std::string BaseTable(TDataSet& lines, const std::string& currency) {
  // The base lines have a blank caption, and their prices show in the order's currency.
  return PriceTable(lines, "TEXT", "&nbsp;", [&](double price) { return Money(price, currency); });
}

std::string ColumnText(const TField& field, const TStringList& params, const std::string& currency) {
  TFieldType type = field.DataType();
  // Memo fields go to the shared tag formatter with the tag's parameters. The other parameters are
  // tried in order: datetime, then currency, then forcecurrency. The first one present decides the
  // format.
  if (type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo) return ColumnTagText(field, params);
  if (params.Values("datetime") == "1") {
    // A Null date gives an empty text rather than a formatted zero date.
    return field.IsNull() ? std::string() : FormatDateTime("dd.mm.yyyy hh:mm", field.Value().AsDateTime());
  }
  if (params.Values("currency") == "1") return Money(field.AsFloat(), currency);
  std::string forced = params.Values("forcecurrency");
  // forcecurrency names the currency text itself. For example, forcecurrency=CZK shows the field's
  // value followed by " CZK".
  if (!forced.empty()) return Money(field.AsFloat(), forced);
  return HtmlFieldText(&field, 0);
}

// "ubytovani_", "pobjedn_" and "banka_" (in this case) name a column of the
// base's address, the order or the bank account; anything unknown shows as
// a blank.
std::string ColumnTag(TContractData& data, std::string_view name, const TStringList& params) {
  // The prefix decides the data set. For example, "pobjedn_Zaloha" looks up the column Zaloha in
  // the order's row, and "banka_" columns come from the bank account's row.
  const std::pair<std::string_view, TDataSet*> sources[] = {{"ubytovani_", data.QueryUbytovani.get()},
                                                            {"pobjedn_", data.TblPobjedn.get()},
                                                            {"banka_", data.QueryBanka.get()}};
  for (const auto& [prefix, rows] : sources) {
    if (!name.starts_with(prefix)) continue;
    // At most 255 characters after the prefix are used as the column name, and a column the data
    // set lacks shows as a blank cell.
    TField* field = rows->FindField(name.substr(prefix.size(), 255));
    return field ? ColumnText(*field, params, data.MenaNazev) : "&nbsp;";
  }
  return "&nbsp;";
}

std::string ContractTag(TContractData& data, std::string_view name, const TStringList& params) {
  // Each extras tag pairs its caption with the data set of one typ, so the three tables differ
  // only in caption and rows.
  const std::pair<const char*, std::pair<const char*, TDataSet*>> extras[] = {
      {"table_povinne", {"Extra - povinné", data.QueryPovinne.get()}},
      {"table_nepovinne", {"- není povinné", data.QueryNepovinne.get()}},
      {"table_ostatni", {"- ostatní", data.QueryOstatni.get()}}};
  for (const auto& [tag, table] : extras) {
    if (SameAsciiText(name, tag)) return ExtrasTable(*table.second, table.first);
  }
  // The named tags are checked before any column prefix, so a column with one of these names
  // cannot be reached through them.
  if (SameAsciiText(name, "_menafaktury")) return data.MenaNazev;
  // table_zakladni lists the order's priced lines other than accommodation, not the accommodation
  // itself.
  if (SameAsciiText(name, "table_zakladni")) return BaseTable(*data.QueryPriplatky, data.MenaNazev);
  if (SameAsciiText(name, "today_date")) return DateToStr(Now());
  return ColumnTag(data, name, params);
}

}  // namespace

std::string GetContent_Smlouva(TADOConnection& connection, int orderKey, const TContractViewer& viewer) {
  // The template is required before the access check, so a missing template is reported even to a
  // viewer who may not see the order.
  std::string path = RequirePluginTemplate("yachtck.html");
  // A missing order and a refused viewer raise the same message, so the answer does not show
  // whether the order exists.
  if (!ViewerMayOpen(connection, orderKey, viewer)) throw std::runtime_error("Objednávka nebyla nalezena");
  TContractData data(connection, orderKey);
  TPageProducer producer;
  producer.SetHTMLFile(path);
  // Pages are UTF-8 throughout: the engine reads a template in the code page
  // into UTF-8, and the database's texts arrive as UTF-8.
  producer.SetOnHTMLTag([&](TTag, std::string_view name, const TStringList& params, std::string& replaceText) {
    // Every tag goes through ContractTag, which returns a blank or empty text for unknown names
    // rather than raising.
    replaceText = ContractTag(data, name, params);
  });
  // Content() expands the template while data and its open data sets are still alive.
  return producer.Content();
}

}  // namespace vorlin
