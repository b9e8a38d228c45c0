// The forms of the list page: the filter form, the sort form, the paging form and the
// checks the browser runs before a form is sent.
//
// Each form carries the request's other fields as hidden inputs, so that
// sending it keeps the filter, the sort or the page the user chose in the
// other forms.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/StringList.h"

namespace vorlin {

class TVorlinShowListContext;
class TVorlinEvidenceContext;
class tRequestContext;
struct TParameter;

// The request's non-empty fields as hidden inputs, names lower-cased, each
// followed by CR LF: without the names that skip says to leave out and
// without item_no, page_no, actionresult, locationreferer and logout.
std::string FormHiddenFields(tRequestContext& context, const std::function<bool(std::string_view)>& skip);

// " name=value" for each tag parameter, the value quoted unless a number.
std::string FieldsetAttributes(const TStringList* tagParams);

// The filter form "frm_filter": one control per filter parameter of the
// item, laid out in rows by HtmlFilterGroupIndex and ordered by
// HtmlFilterTabIndex; empty when the item has no filter parameter.
std::string HtmlFilterForm(TVorlinShowListContext& list, const TStringList* tagParams);

// A select box of the rows of sql (key = first column, text = second) on a
// new read-only connection of the account's catalog. Parameters are bound,
// never written into the text: with listParameters, each takes the value of
// the list's parameter whose name after its first "_" equals its name, and
// SESSID, EVIDENCEID and DETAILID the page's own; otherwise the context
// binds them. A selected key the rows lack is offered
// first as "[vyberte...]".
std::string SqlSelect(std::string_view name, const std::string& selected, const std::string& sql,
                      const std::vector<TParameter>* listParameters, TVorlinEvidenceContext& context,
                      std::string_view extra);

// Up to three levels of sort_byN / sort_descN over the list's sortable
// columns (plain value columns with a caption and a field of a sortable
// type); empty when no column is sortable.
std::string HtmlSortForm(TVorlinShowListContext& list, const TStringList* tagParams);

// The paging form "frm_goto": page number, rows per page and the links to
// the first, previous, next and last page.
std::string HtmlPagingForm(TVorlinShowListContext& list, int firstItem, int recordCount);

// The browser's checks of a list page: the plain-text filter values by
// their types on "frm_filter" and, with more than one page, the page number
// and the rows per page on "frm_goto".
void AddListValidation(TVorlinShowListContext& list, int pageCount);

}  // namespace vorlin
