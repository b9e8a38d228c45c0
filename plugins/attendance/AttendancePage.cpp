/*
 * Builds the confirmation page from the template's three sections. A page producer fills the head
 * once, the row section once per open payroll row and the foot once. A tag functor answers each
 * tag from fixed account values or from the current row of a shared data set. Because the functor
 * holds a reference to that data set, column tags show whichever row the cursor is on when a
 * section is expanded. The query that lists the rows also locks them, and the GUIDs collected
 * alongside name exactly the rows the page shows.
 */
#include "plugins/attendance/AttendancePage.h"

#include "common/html/acgiHtml.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/web/PageProducer.h"
#include "plugins/attendance/AttendanceRecord.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

// Column tags of the template can show only the columns listed here. The text ends in "from " so
// that OpenRowsFromClause can follow it.
const char* const kOpenRowsColumns =
    "select m.GUID, m.Rok, m.Mesic, p.jmeno, p.oscislo, p.VykonPr, p.Poznamka, m.HOdprDny, m.HOdprHod, m.HPrescas1,"
    " m.HOdprSvatek, m.HNoc1, m.HOdpol1, m.HSoNe1, m.HSoNe2, m.HDovolena, m.HPlacVolno, m.HNeplacVolno, m.Zaloha,"
    " m.Zaklad, m.OsobPripl, m.VykonOdmen, m.MimOdmena, m.Premie, m.OstatniOdm, m.DohodaPrace, m.DohodaCinnost,"
    " m.CestNahrDo, m.Odbory, m.PodnikPohl, m.NahrVlVec from ";

class TAttendancePageTags {
 public:
  TAttendancePageTags(TDataSet& rows, std::string accountName, std::string userName)
      : rows_(rows), accountName_(std::move(accountName)), userName_(std::move(userName)) {}

  // The fixed tags take precedence over columns of the same name. When the cursor is past the end
  // no column is looked up, and an unknown tag leaves replaceText as the producer passed it.
  void operator()(TTag, std::string_view name, const TStringList& params, std::string& replaceText) const {
    if (SameAsciiText(name, "tag_nazev_uctu")) {
      replaceText = ZMQHTMLEncode(accountName_);
    } else if (SameAsciiText(name, "tag_uzivatel")) {
      replaceText = ZMQHTMLEncode(userName_);
    } else if (SameAsciiText(name, "tag_date")) {
      // The time is taken anew at each expansion, so the head and the foot can show different
      // times.
      replaceText = FormatDateTime("c", Now());
    } else if (TField* field = rows_.Eof() ? nullptr : rows_.FindField(name)) {
      replaceText = ColumnTagText(*field, params);
    }
  }

 private:
  TDataSet& rows_;
  std::string accountName_;
  std::string userName_;
};

}  // namespace

std::string BuildAttendancePage(TADOConnection& connection, const std::string& accountName,
                                const std::string& userName, int centre, std::vector<std::string>& shownRows) {
  TTemplateSections sections = ReadTemplateSections(RequirePluginTemplate("dochaz.htm"));

  // Locked, so that what the page shows is what the confirmation closes.
  TADOCommand command(connection);
  // The order by name, year and month sets the row order on the page. "for update of m" locks only
  // the mzdy rows, not the joined personal or stred rows.
  command.SetCommandText(kOpenRowsColumns + OpenRowsFromClause(centre) +
                         " order by p.jmeno, m.rok, m.mesic for update of m");
  BindParameters(command, OpenRowsParameters(centre));
  std::unique_ptr<TDataSet> rows = command.Open();
  SetDecimalDisplayFormat(*rows);

  TAttendancePageTags tags(*rows, accountName, userName);
  TPageProducer producer;
  producer.SetOnHTMLTag(tags);
  std::string page = producer.ContentFromString(sections.head);
  shownRows.clear();
  for (; !rows->Eof(); rows->Next()) {
    shownRows.push_back(rows->FieldByName("GUID").AsString());
    page += producer.ContentFromString(sections.row);
  }
  // The foot, like the head, may show the columns of the last row.
  if (!rows->IsEmpty()) rows->Last();
  return page + producer.ContentFromString(sections.foot);
}

}  // namespace vorlin
