/*
 * Restricts the list page to one detail page of this item. ResolvePage admits the page named by
 * EID only when the page and its action belong to the item. PrepareContext adds the action's
 * confirmation. ProcessTag puts the page action's hidden fields in place of the list page's and
 * adds the history links.
 */
#include "server/pages/CntxFDetail.h"

#include "common/html/acgiHtml.h"
#include "common/html/tagConsts.h"
#include "common/html/validator.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(TVorlinShowDetailContext, TVorlinShowListContext,
                        Published<&TVorlinShowDetailContext::EID>("EID"),
                        Published<&TVorlinShowDetailContext::FID>("FID"),
                        Published<&TVorlinShowDetailContext::PID>("PID"),
                        Published<&TVorlinShowDetailContext::PID2>("PID2"))

bool TVorlinShowDetailContext::ResolvePage() {
  auto* page = EID.empty() ? nullptr
                           : static_cast<TEvidenceItemDetailPage*>(Model().EvidenceItemDetailPages().FindByInstanceID(EID));
  // A page of another item would run its SQL under this item's rights.
  if (!page || page->EvidenceItem() != EvidenceItem) return false;
  DetailPage = page;
  // A page that names no action is accepted with PageAction left null. A page that names an
  // unknown action, or an action of another item, is refused, because ItemAction returns null in
  // both cases.
  if (page->IDAction.empty()) return true;
  PageAction = ItemAction(page->IDAction);
  return PageAction != nullptr;
}

void TVorlinShowDetailContext::PrepareContext() {
  TVorlinShowListContext::PrepareContext();
  if (PageAction && !PageAction->ClickPromptText.empty())
    Validator().AddConfirmation({}, JavaScriptString(PageAction->ClickPromptText));
}

std::string TVorlinShowDetailContext::BackLinkURL(const TStringList& tagParams) {
  // The depth is moved one step up the history stack: -1 reads entry 0 and -2 reads entry -1. A
  // missing or unreadable depth becomes -1, and 0 or more gives the current URL.
  const int depth = StrToIntDef(Trim(tagParams.Values("depth")), -1);
  return depth < 0 ? History->URLFromStack(depth + 1) : CurrentURL();
}

void TVorlinShowDetailContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                          std::string& replaceText) {
  // The list page is never asked for the hidden-fields tag, so its item-action fields cannot come
  // first. For any other tag, a text the list page produced is kept.
  const bool ownHiddenFields = Initialized && SameText(tagName, kTagActFrmHiddenFields);
  if (!ownHiddenFields) TVorlinShowListContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!Initialized || (!replaceText.empty() && !ownHiddenFields)) return;
  // History URLs came from the request: encoded for the attribute they land in.
  if (SameText(tagName, kTagBackLinkURL)) {
    replaceText = ZMQHTMLEncode(BackLinkURL(tagParams));
  } else if (SameText(tagName, kTagListLinkURL)) {
    replaceText = ZMQHTMLEncode(History->ListURL());
  } else if (ownHiddenFields) {
    // EID here carries the page's own action, not the item's, so the form names the action of this
    // detail page.
    replaceText = HtmlHiddenInput("ID", ID) + "\r" + HtmlHiddenInput("EID", DetailPage->IDAction) + "\r" +
                  HtmlHiddenInput("PID", PID) + "\r" + HtmlHiddenInput("FID", FID) + "\r" + FormTokenInput();
  }
}

}  // namespace vorlin
