// The detail page: one record of an evidence item shown through one of its
// detail page definitions (EID), with the page's own sub-list and summary
// row, the hidden fields of the page's action form and the links back
// through the URL history.
//
// Everything that turns SQL into data sets and cells is the list page's:
// with DetailPage set it takes the detail page's statements, column rules,
// producer template and template expression instead of the item's.
#pragma once

#include <string>
#include <string_view>

#include "server/pages/CntxFlist.h"

namespace vorlin {

class TVorlinShowDetailContext : public TVorlinShowListContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinShowDetailContext)
  using TVorlinShowListContext::TVorlinShowListContext;

  // Published.
  std::string EID;   // InstanceID of the detail page
  std::string FID;   // text of the field the link came from, without Czech diacritics
  std::string PID;   // key of the record
  std::string PID2;  // second key

  // The action of the page's form; none when the page names none.
  TEvidenceItemAction* PageAction = nullptr;

  std::string GetPID() override { return PID; }
  std::string GetPID2() override { return PID2; }

  // The list page's steps plus, when the page action asks for it, a
  // confirmation box before the action form (the form without name) is sent.
  void PrepareContext() override;
  // tag_backlink_url (parameter depth, -1 when missing: -1 the newest entry
  // of the history, -2 the one before it, 0 or more the current page),
  // tag_listlink_url and tag_actfrm_hiddenfields (ID, the page action as
  // EID, PID, FID, the form token), after the list page's tags.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;
  // A detail page without template expression renders nothing of its own.
  std::string DefaultTemplate() override { return {}; }

 protected:
  // EID must name a detail page of this item, and the page's action, when
  // it names one, must be an action of this item.
  bool ResolvePage() override;

 private:
  std::string BackLinkURL(const TStringList& tagParams);
};

}  // namespace vorlin
