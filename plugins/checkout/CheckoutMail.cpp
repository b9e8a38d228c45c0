/*
 * Builds and sends the confirmation mail of an e-shop order. The order number is turned into the
 * key of the newest order carrying it, and two queries use that key. One reads the order's header:
 * the customer, the seller's company for the order's year, the payment form and the total with
 * VAT. The other reads the order's lines with their prices with and without VAT. Both join the VAT
 * rates valid now, and the header and the lines table go into the Chkout.htm template.
 */
#include "plugins/checkout/CheckoutMail.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "platform/db/Command.h"
#include "plugins/common/ActionMail.h"
#include "plugins/common/ActionSupport.h"
#include "plugins/common/ActionTable.h"

namespace vorlin {

namespace {

// Rates valid today, the newest first; a price with VAT is rounded up from
// 0.05 to one decimal place, as the shop's invoices do.
const char* const kRates =
    "(select (1 + snizena / 100) as sazbaSniz, (1 + zakladni / 100) as sazbaZakl from I_sazbyDPH"
    " where DatumOd <= localtimestamp order by DatumOd desc limit 1) SAZBY on true";

std::string PriceWithVat(const std::string& line) {
  return "(case s.pdph when 0 then round((SAZBY.sazbaSniz * " + line + ".cena) + 0.04999, 1)"
         " when 1 then round((SAZBY.sazbaZakl * " + line + ".cena) + 0.04999, 1) else " + line + ".cena end)";
}

// The total sums every line's price with VAT in a subquery, and the seller's FIRMA row is the one
// whose Rok is the year the order was received.
std::string OrderText() {
  return "select o.CDOKL, o.FIRMA as xfirma, o.ULICE as xulice, o.PSC as xpsc, o.OBEC as xobec, o.STAT as xstat,"
         " o.ICO as xico, o.DIC as xdic, Fi.Firma, Fi.Ulice, Fi.PSC, Fi.Obec, Fi.ICO, Fi.DIC, o.DATPRIJETI,"
         " o.DATVYRIZENI, (case o.forma when 0 then 'převodem' when 1 then 'hotově' when 2 then 'dobírkou'"
         " when 3 then 'šekem' when 4 then 'kartou' when 5 then 'inkasem' else 'neznámá' end) as forma, o.pozn,"
         " (select sum(" + PriceWithVat("ppo") + ") from Polpobj ppo join ZBOZI s on s.IdZbozi = ppo.IdZbozi join " +
         kRates + " where ppo.IdPObjednavky = o.IdPObjednavky) as RekapitulaceTotal"
         " from pobjedn o join FIRMA Fi on Fi.Rok = extract(year from o.DATPRIJETI)"
         " where o.IdPObjednavky = :id";
}

std::string LinesText() {
  return "select po.CISLO, po.TEXT, po.CENAJEDN, po.MNOZ, po.MJ, po.CENA, " + PriceWithVat("po") +
         " as CenaSDPH from Polpobj po join POBJEDN o on o.IdPObjednavky = po.IdPObjednavky"
         " join ZBOZI s on s.IdZbozi = po.IdZbozi join " + kRates +
         " where o.IdPObjednavky = :id order by po.IdPolPObj";
}

std::unique_ptr<TDataSet> OpenWithId(TADOConnection& connection, const std::string& sql, TDbValue id) {
  TADOCommand command(connection);
  command.SetCommandText(sql);
  BindParameters(command, {InputParameter("id", TFieldType::ftInteger, std::move(id))});
  std::unique_ptr<TDataSet> rows = command.Open();
  SetDecimalDisplayFormat(*rows);
  return rows;
}

TDbValue NewestOrderKey(TADOConnection& connection, const std::string& orderNumber) {
  TADOCommand command(connection);
  // Several orders can carry the same number; the one created last is taken, and an empty value
  // stands for none.
  command.SetCommandText("select IdPObjednavky from pobjedn where cdokl = :cdokl order by VYTVORENI desc limit 1");
  BindParameters(command, {InputParameter("cdokl", TFieldType::ftString, TDbValue(orderNumber))});
  std::unique_ptr<TDataSet> rows = command.Open();
  return rows->IsEmpty() ? TDbValue() : rows->Fields(0).Value();
}

// The seven columns of the lines table in display order, each with its field, heading and
// alignment.
const std::vector<TTableColumn> kLineColumns = {
    {"CISLO", "Číslo", "left", ""},   {"Text", "Text", "left", ""},    {"CENAJEDN", "Cena/MJ", "right", ""},
    {"Mnoz", "Množství", "right", ""}, {"MJ", "MJ", "left", ""},        {"CENA", "bez DPH", "right", ""},
    {"CenasDPH", "s DPH", "right", ""},
};

}  // namespace

std::string CreateMailContent(TADOConnection& connection, const std::string& orderNumber) {
  std::string path = RequirePluginTemplate("Chkout.htm");
  TDbValue key = NewestOrderKey(connection, orderNumber);
  std::unique_ptr<TDataSet> order = OpenWithId(connection, OrderText(), key);
  std::unique_ptr<TDataSet> lines = OpenWithId(connection, LinesText(), key);

  // The lines table is built by a callback handed to RecordPageContent together with the template
  // path and the order's record.
  return RecordPageContent(path, *order, [&] { return DataSetTable(*lines, kLineColumns, "ID=\"polozky\""); });
}

void SendEshopOrderMail(TADOConnection& connection, const TActionStrings& optionsFields,
                        const TActionStrings& requestFields, const std::string& orderNumber) {
  TActionMail mail;
  mail.senderName = "Vorlin E-shop";
  mail.to = requestFields.Value("email");
  mail.subject = "Vaše objednávka č." + orderNumber;
  // The blind copy is set from EMAIL_Bcc_To whenever EMAIL_Bcc_Enable is set.
  if (OptionFlagSet(optionsFields.Value("EMAIL_Bcc_Enable"))) mail.bcc = optionsFields.Value("EMAIL_Bcc_To");
  mail.htmlBody = CreateMailContent(connection, orderNumber);
  SendActionMail(optionsFields, mail);
}

}  // namespace vorlin
