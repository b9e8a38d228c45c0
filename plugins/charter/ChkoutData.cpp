/*
 * Builds the booking confirmation mail from one order key. Two parameterised queries read the
 * order header, with the agency's company row, and its lines. The header's fields fill the
 * template, and the lines become the table the template embeds. The header query must return a
 * row, since the order number is read from it.
 */
#include "plugins/charter/ChkoutData.h"

#include <vector>

#include "plugins/common/ActionSupport.h"
#include "plugins/common/ActionTable.h"

namespace vorlin {

namespace {

// The agency's company row is the one whose Rok matches the year of the order's receipt date. The
// payment form number becomes its Czech name, with 'neznámá' for any other value.
// RekapitulaceTotal is the sum of the order's line prices.
const char* const kOrderText =
    "select o.CDOKL, o.IntCis, o.FIRMA as xfirma, o.FIRMA2 as xfirma2, o.ULICE as xulice, o.PSC as xpsc,"
    " o.OBEC as xobec, o.STAT as xstat, o.ICO as xico, o.DIC as xdic, o.Nazev as Zajezd, Fi.Firma, Fi.Ulice,"
    " Fi.PSC, Fi.Obec, Fi.ICO, Fi.DIC, o.DATPRIJETI, o.DATVYRIZENI, (case o.forma when 0 then 'převodem'"
    " when 1 then 'hotově' when 2 then 'dobírkou' when 3 then 'šekem' when 4 then 'kartou' when 5 then 'inkasem'"
    " else 'neznámá' end) as forma, o.pozn,"
    " (select sum(ppo.cena) from Polpobj ppo where ppo.IdPObjednavky = o.IdPObjednavky) as RekapitulaceTotal"
    " from pobjedn o join FIRMA Fi on Fi.Rok = extract(year from o.DATPRIJETI) where o.IdPObjednavky = :id";

const char* const kLinesText =
    "select po.CISLO, po.TEXT, po.CENAJEDN, po.MNOZ, po.CENA from Polpobj po"
    " join POBJEDN o on o.IdPObjednavky = po.IdPObjednavky where o.IdPObjednavky = :id order by po.IdPolPObj";

// Each entry gives the line's field, its column heading, its alignment and no extra cell
// attributes.
const std::vector<TTableColumn> kLineColumns = {
    {"CISLO", "Typ služby", "left", ""}, {"Text", "Název", "left", ""},  {"CENAJEDN", "Cena/MJ", "right", ""},
    {"Mnoz", "Množství", "right", ""},   {"CENA", "Cena", "right", ""},
};

// Both queries bind the order key as :id, and their decimal fields get one display format before
// they are shown.
std::unique_ptr<TDataSet> OpenOrderRows(TADOConnection& connection, const char* sql, int orderKey) {
  std::unique_ptr<TDataSet> rows =
      OpenBound(connection, sql, {InputParameter("id", TFieldType::ftInteger, TDbValue(orderKey))});
  SetDecimalDisplayFormat(*rows);
  return rows;
}

}  // namespace

std::string CreateMailContent(TADOConnection& connection, int orderKey, std::string& htmlBody,
                              std::string& textBody) {
  // Both bodies are cleared first, so a failure below leaves them empty rather than holding an
  // earlier mail.
  htmlBody.clear();
  textBody.clear();
  // The template is located before any query runs, so a missing file fails without touching the
  // database.
  std::string path = RequirePluginTemplate("ChkoutCK.htm");
  std::unique_ptr<TDataSet> order = OpenOrderRows(connection, kOrderText, orderKey);
  std::string number = order->FieldByName("CDOKL").AsString();
  std::unique_ptr<TDataSet> lines = OpenOrderRows(connection, kLinesText, orderKey);

  // The lines table is built inside the callback, when the page's content asks for it.
  htmlBody = RecordPageContent(path, *order, [&] { return DataSetTable(*lines, kLineColumns, "ID=\"polozky\""); });
  return number;
}

}  // namespace vorlin
