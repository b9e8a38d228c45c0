/*
 * Renders the logged-in main page. TemplateFile picks the options' start-page template. ProcessTag
 * fills the evidence-list tag and the board tag after the registered context has had its turn. The
 * board joins the text shown to all registered users with the board of the account role's user
 * override.
 */
#include "server/pages/CntxMainPage.h"

#include "common/html/acgiHtml.h"
#include "common/html/tagConsts.h"
#include "common/model/ObjModel.h"
#include "common/model/UserObjects.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(TVorlinMainPageContext, TVorlinRegisteredContext)

namespace {

// Resuming four characters on skips the inserted <br>, so "a\r\nb" becomes "a<br>b".
std::string ReplaceLineBreaks(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 4))
    text.replace(at, 2, "<br>");
  return text;
}

// The board of the account's role override; empty without one.
std::string RoleBoard(const TUserAccount* account) {
  // Each step accepts null: no account, no role or no override all give an empty board.
  TApplicationRole* role = account ? account->Role() : nullptr;
  TUserOverride_ApplicationRole* roleOverride = role ? role->UserOverride(false) : nullptr;
  return roleOverride ? roleOverride->BlackBoard.Text() : std::string();
}

}  // namespace

std::string MainPageBoard(std::string_view registeredUsersBoard, std::string_view roleBoard) {
  const std::string all = Trim(registeredUsersBoard);
  const std::string role = Trim(roleBoard);
  // The separator goes in only when both boards have text, so a single board gets no leading or
  // trailing <br>.
  const std::string between = !all.empty() && !role.empty() ? "\r\n" : "";
  return ReplaceLineBreaks(all + between + role);
}

std::string TVorlinMainPageContext::TemplateFile() {
  const TVorlinOptions& options = VorlinOptions();
  return ResolveTemplatePath(options.pgROZCESTNIK, options.path_to_templates);
}

void TVorlinMainPageContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                        std::string& replaceText) {
  TVorlinRegisteredContext::ProcessTag(tag, tagName, tagParams, replaceText);
  // Only tags the base left empty are handled, and only while the context is initialised.
  if (!replaceText.empty() || !Initialized) return;
  if (SameText(tagName, kTagEvidenceList))
    replaceText = EvidenceListHTML(VorlinOptions().ShowListPath, {});
  else if (SameText(tagName, kTagBoard))
    replaceText = MainPageBoard(VorlinOptions().BlackBoard_RegisteredUsers.Text(), RoleBoard(Account));
}

}  // namespace vorlin
