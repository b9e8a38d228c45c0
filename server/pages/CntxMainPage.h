// The main page: the start page of a logged-in account with the lists its
// role may see and the notice board.
#pragma once

#include <string>
#include <string_view>

#include "server/pages/AppCntx.h"

namespace vorlin {

class TVorlinMainPageContext : public TVorlinRegisteredContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinMainPageContext)
  using TVorlinRegisteredContext::TVorlinRegisteredContext;

  // The options' pgROZCESTNIK in the templates folder.
  std::string TemplateFile() override;
  // tag_evidence_list: the role's lists linking to their list pages;
  // tag_board: MainPageBoard of the registered users' board and the role's.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;
};

// The notice board as HTML: the trimmed board of all registered users, then
// (a line break between when both have text) the trimmed board of the
// role, every CR LF shown as "<br>". The boards are the administrator's HTML
// and are not encoded.
std::string MainPageBoard(std::string_view registeredUsersBoard, std::string_view roleBoard);

}  // namespace vorlin
