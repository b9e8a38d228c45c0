/*
 * Implements the pages that mail a posted form. Each context's InitContext checks the request
 * (rate limit, security code or result pages) and builds one TVorlinFormToMail worker holding the
 * texts and addresses of its mail, or a preset error when the request is refused. For a POST, the
 * worker's AcceptPost composes the body from the request fields when none is given, sends it
 * through the mail component and records ResultText, MailSent and Succeeded. TemplateFile and
 * ProcessTag read that outcome afterwards. The reminder uses a subclass that answers alike for
 * unknown and rate-limited addresses, backed by the process-wide TReminderRateLimit.
 */
#include "server/pages/CntxRegister.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "common/html/acgiHtml.h"
#include "common/html/tagConsts.h"
#include "common/model/UserSettingsStore.h"
#include "platform/core/TextUtil.h"
#include "plugins/contract/LXRMailTLBUtils.h"
#include "plugins/contract/VorlinSMTP.h"
#include "server/pages/RateLimit.h"
#include "server/pages/ErrorNotice.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(TVorlinRegistrationContext, TVorlinContext)
VORLIN_PUBLISH_ABSTRACT(TVorlinFormToMailContext, TVorlinRegisteredContext,
                        Published<&TVorlinFormToMailContext::f2m_FAIL>("f2m_FAIL"),
                        Published<&TVorlinFormToMailContext::f2m_OK>("f2m_OK"),
                        Published<&TVorlinFormToMailContext::f2m_SUBJECT>("f2m_SUBJECT"))
VORLIN_PUBLISH_ABSTRACT(TVorlinRemindContext, TVorlinContext,
                        Published<&TVorlinRemindContext::email>("email"))

namespace {

// The agent name handed to SetupSMTPComponent.
constexpr char kMailAgent[] = "Vorlin";
constexpr char kNoSMTPServer[] = "SMTP server musí být nastaven";
constexpr char kNoRecipient[] = "Cílová e-mail adresa musí být nastavena";
constexpr char kSecurityCodeFailed[] = "Security code verification failed";

constexpr char kRegistrationFailed[] = "Registrace se nezdařila: %s!";
constexpr char kRegistrationDone[] = "Registrace proběhla úspěšně";
constexpr char kRegistrationSubject[] = "Registrace";

constexpr char kFormFailed[] = "Odeslání formuláře se nezdařilo: %s!";
constexpr char kFormSent[] = "Formulář byl úspěšně odeslán";
constexpr char kFormHeader[] = "Aplikace: %s \r\nÚčet: %s \r\nKatalog: %s \r\nRole: %s \r\n";
// Width of the dash rule that follows the form header.
constexpr size_t kFormHeaderRule = 59;

// One answer whether the address has accounts or not: the page must not
// tell a stranger who has an account here.
constexpr char kRemindAnswered[] = "Pokud k adrese %s patří přihlašovací účet, poslali jsme na ni přihlašovací údaje";
constexpr char kRemindSubject[] = "Přihlašovací údaje";
constexpr char kRemindIntro[] = "Vaše přihlašovací údaje jsou (bez uvozovek):\r";
constexpr char kRemindBlock[] = "pro roli %s:\ruživatelské jméno \"%s\" \rheslo \"%s\" \r";
// Width of the dash rule that precedes each reminder block.
constexpr size_t kRemindBlockRule = 46;

constexpr char kTooManyForms[] = "Z vaší adresy přišlo příliš mnoho formulářů, zkuste to prosím znovu později";

// format with its "%s" places filled in order; a "%s" inside a value stays
// as it is.
std::string FillFormat(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string result;
  auto value = values.begin();
  size_t pos = 0;
  for (;;) {
    // The loop stops at whichever runs out first, "%s" places or values: "a %s b %s" with the
    // single value x gives "a x b %s", and surplus values are dropped.
    const size_t place = format.find("%s", pos);
    if (place == std::string_view::npos || value == values.end()) break;
    result.append(format.substr(pos, place - pos)).append(*value++);
    pos = place + 2;
  }
  result.append(format.substr(pos));
  return result;
}

// The mail component refused a call: a failure of the server's mail.
class EMailCallFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns a failing status into EMailCallFailed, which AcceptPost routes through MailFaultText
// instead of showing it as is.
void CheckMailCall(HRESULT status, std::string_view what) {
  if (Failed(status)) throw EMailCallFailed("Mail component refused " + std::string(what) + ": " + HResultText(status));
}

// The sender always comes from the options; the callers vary only the texts, the subject and the
// recipient.
TVorlinFormToMailParams MailParams(const TVorlinOptions& options, std::string failFormat, std::string successText,
                                   std::string subject, std::string mailTo) {
  TVorlinFormToMailParams params;
  params.FailFormat = std::move(failFormat);
  params.SuccessText = std::move(successText);
  params.Subject = std::move(subject);
  params.MailFrom = options.EMAIL_Registrace_From;
  params.MailTo = std::move(mailTo);
  return params;
}

// The result template of a worker that has a result; empty before.
std::string ResultTemplate(const TVorlinFormToMail* worker, const std::string& ok, const std::string& fail,
                           const std::string& templatesDir) {
  // With no worker or no result yet the name is empty, so no result template is chosen before the
  // POST is handled.
  if (!worker || worker->ResultText.empty()) return {};
  return ResolveTemplatePath(worker->Succeeded ? ok : fail, templatesDir);
}

// Counts a posted form of the client's address; false when the address has
// posted as many as the limit allows within the window. A GET posts nothing.
bool WithinAddressLimit(tRequestContext& context, TRateLimit& limit, int perAddress) {
  // Requests other than POST are not counted and always pass.
  if (context.Request.MethodType() != TMethodType::mtPost) return true;
  return limit.TryAcquire(context.RequestRemoteAddr(), perAddress,
                          std::chrono::seconds(context.Options.rate_limit_window), TRateClock::now());
}

std::string EncodedResult(const TVorlinFormToMail* worker) {
  return worker ? ZMQHTMLEncode(worker->ResultText) : std::string();
}

}  // namespace

// ---- the worker ---------------------------------------------------------------------

TVorlinFormToMail::TVorlinFormToMail(tRequestContext& owner, const std::optional<std::string>& presetError,
                                     TVorlinFormToMailParams params)
    : TBaseImplementsIRequestAcceptPost(owner), Params(std::move(params)) {
  // A preset error fills ResultText at once, which makes AcceptPost return without sending.
  if (presetError) Fail(*presetError);
}

void TVorlinFormToMail::Fail(const std::string& errorText) {
  MailSent = false;
  Succeeded = false;
  // The error text fills the single "%s" of FailFormat.
  ResultText = FillFormat(Params.FailFormat, {errorText});
}

void TVorlinFormToMail::SucceedWithoutMail() {
  MailSent = false;
  Succeeded = true;
  ResultText = Params.SuccessText;
}

void TVorlinFormToMail::AcceptPost() {
  // A filled ResultText means the outcome is already decided, by a preset error or an earlier
  // call, so a worker sends at most once.
  if (!ResultText.empty()) return;
  MailSent = false;
  // A body that is only whitespace counts as none and is replaced by the composed form.
  if (Trim(Params.Body).empty()) ComposeBody();
  try {
    SendMail();
  } catch (const EMailCallFailed& error) {
    Fail(MailFaultText(error.what()));
  } catch (const std::exception& error) {
    Fail(error.what());
  }
}

void TVorlinFormToMail::ComposeBody() {
  // Works on a copy of the request fields; the visitor removes the names the context publishes,
  // such as f2m_SUBJECT, so only the form's own fields are mailed, in request order.
  TStringList fields = Owner.RequestFields();
  TStripPublishedNamesVisitor strip(fields);
  Owner.Accept(strip);
  std::string body = Params.BodyHeader;
  for (int i = 0; i < fields.Count(); ++i) body.append(fields[i]).append("\r\n");
  body += Params.BodyFooter;
  Params.Body = std::move(body);
}

void TVorlinFormToMail::SendMail() {
  // The settings hold the SMTP password: they live only for this call.
  const auto settings = std::make_unique<TUserMailSettings>();
  Visited_AssignFrom(*settings, Owner.Options);
  // Both checks throw a plain runtime_error before any mail component is created.
  if (settings->SMTPServer.empty()) throw std::runtime_error(kNoSMTPServer);
  if (Params.MailTo.empty()) throw std::runtime_error(kNoRecipient);

  ComPtr<ILXREmail> mail = CreateLXREmail();
  SetupSMTPComponent(*settings, kMailAgent, *mail);
  // Each setter is checked, so the first one refused ends the call with its name in the message.
  CheckMailCall(mail->SetEMAIL_Subject(Variant(Params.Subject)), "the subject");
  CheckMailCall(mail->SetEMAIL_To(Variant(Params.MailTo)), "the recipient");
  CheckMailCall(mail->SetEMAIL_From(Variant(Params.MailFrom)), "the sender");
  CheckMailCall(mail->SetEMAIL_Body(Variant(Params.Body)), "the body");
  Variant errorText;
  int16_t sent = 0;
  // A failing status throws, while sent == 0 is a refused mail recorded below with the text
  // SendSync wrote into errorText.
  CheckMailCall(mail->SendSync(&errorText, &sent), "to send");
  // MailSent and Succeeded agree here; only SucceedWithoutMail sets them apart.
  MailSent = Succeeded = sent != 0;
  ResultText = MailSent ? Params.SuccessText : FillFormat(Params.FailFormat, {MailFaultText(errorText.AsText())});
}

// The notice depends on the options' show_error_details flag and on whether the session language
// is "eng".
std::string TVorlinFormToMail::MailFaultText(const std::string& failure) const {
  // The mail server's address and its answer are the operator's.
  return FaultNoticeText(failure, Owner.Options.show_error_details, SameText(Owner.lang, "eng"));
}

// ---- reminder rate limit ------------------------------------------------------------

bool TReminderRateLimit::TryAcquire(std::string_view address, TClock::time_point now) {
  // The mutex guards the table against concurrent requests.
  std::lock_guard lock(mutex_);
  // Expired entries are dropped first, so a full table can make room before the size check.
  ForgetExpired(now);
  // Keys are lower-cased, so addresses that differ only in case share one entry.
  const std::string key = LowerCase(address);
  // The call is refused both for an address mailed recently and when the table already holds
  // kMaxAddresses live entries.
  if (lastMail_.contains(key) || lastMail_.size() >= kMaxAddresses) return false;
  lastMail_.emplace(key, now);
  return true;
}

void TReminderRateLimit::Release(std::string_view address) {
  std::lock_guard lock(mutex_);
  // Erases the lower-cased key, the form in which TryAcquire stored it.
  lastMail_.erase(LowerCase(address));
}

void TReminderRateLimit::ForgetExpired(TClock::time_point now) {
  // An entry exactly kInterval old counts as expired: an address mailed at t is free again at t
  // plus 60 seconds.
  std::erase_if(lastMail_, [now](const auto& entry) { return now - entry.second >= kInterval; });
}

TReminderRateLimit& TReminderRateLimit::Shared() {
  // A function-local static gives one instance per process, initialised once on first use even
  // with concurrent callers.
  static TReminderRateLimit limit;
  return limit;
}

namespace {

// The reminder's worker. An address without accounts, and one that got its
// reminder within the rate limit's interval, get no mail but the same answer
// as an address whose mail goes out now, so that the page tells nothing of
// who has an account here. Only a failing transport shows its failure.
class TVorlinRemindMail : public TVorlinFormToMail {
 public:
  using TVorlinFormToMail::TVorlinFormToMail;
  void AcceptPost() override {
    // The same guard as in the base: a decided outcome is never sent again.
    if (!ResultText.empty()) return;
    // A blank body means no account matched; the limit is consulted only when there is something
    // to send, so unknown addresses never take a slot.
    if (Trim(Params.Body).empty() || !TReminderRateLimit::Shared().TryAcquire(Params.MailTo)) {
      SucceedWithoutMail();
      return;
    }
    // The base composes nothing here because Params.Body is filled, and it sends the mail with its
    // own error handling.
    TVorlinFormToMail::AcceptPost();
    // A mail that did not go out leaves the address free for another try.
    if (!MailSent) TReminderRateLimit::Shared().Release(Params.MailTo);
  }
};

}  // namespace

// ---- registration -------------------------------------------------------------------

void TVorlinRegistrationContext::InitContext() {
  TVorlinContext::InitContext();
  // Past the limit the form is refused before anything else is looked at.
  std::optional<std::string> refused;
  // The limit is counted first, and a refused address skips the security code check altogether.
  if (!WithinAddressLimit(*this, TRequestLimits::Shared().registrations, VorlinOptions().register_per_address))
    refused = kTooManyForms;
  else
    VerifySecurityCode();
  // An uninitialised context gets no worker, so RequestAcceptPost returns null and TemplateFile
  // returns an empty name.
  if (!Initialized) return;
  worker_ = std::make_unique<TVorlinFormToMail>(
      *this, refused,
      MailParams(VorlinOptions(), kRegistrationFailed, kRegistrationDone, kRegistrationSubject,
                 VorlinOptions().EMAIL_Registrace_To));
}

void TVorlinRegistrationContext::VerifySecurityCode() {
  const std::string& field = VorlinOptions().pgREGISTSecCodeField;
  if (field.empty()) return;
  const std::string code = RequestFields().Values(field);
  const auto today = static_cast<int32_t>(std::floor(Now()));
  // The code is compared as text with the decimal SessionIDHash of today's day number and of the
  // day before, so a code issued before midnight still passes after it.
  if (code != std::to_string(SessionIDHash(today)) && code != std::to_string(SessionIDHash(today - 1)))
    throw std::runtime_error(kSecurityCodeFailed);
  // Removing the field keeps the security code out of the composed mail.
  RemoveRequestField(field);
}

std::string TVorlinRegistrationContext::TemplateFile() {
  const TVorlinOptions& options = VorlinOptions();
  return ResultTemplate(worker_.get(), options.pgREGISTOK, options.pgREGISTFAIL, options.path_to_templates);
}

void TVorlinRegistrationContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                            std::string& replaceText) {
  TVorlinContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  if (SameText(tagName, kTagRegResult)) replaceText = EncodedResult(worker_.get());
}

// ---- form-to-mail -------------------------------------------------------------------

void TVorlinFormToMailContext::InitContext() {
  TVorlinRegisteredContext::InitContext();
  if (!Initialized) return;
  // Both result pages are checked before any mail goes out: a mail that
  // went out must not end on an error page.
  okTemplate_ = ResultPageTemplate(f2m_OK, "f2m_OK");
  failTemplate_ = ResultPageTemplate(f2m_FAIL, "f2m_FAIL");
  std::optional<std::string> refused;
  // A refused address still gets a worker, built with the preset error, so the failure page is
  // shown.
  if (!WithinAddressLimit(*this, TRequestLimits::Shared().formMails, VorlinOptions().form_mail_per_address))
    refused = kTooManyForms;
  TVorlinFormToMailParams params = MailParams(VorlinOptions(), kFormFailed, kFormSent, f2m_SUBJECT,
                                              VorlinOptions().EMAIL_Registrace_To);
  // The account header goes before the listed fields of the composed body.
  params.BodyHeader = AccountHeader();
  worker_ = std::make_unique<TVorlinFormToMail>(*this, refused, std::move(params));
}

std::string TVorlinFormToMailContext::ResultPageTemplate(const std::string& name, std::string_view field) const {
  // An empty name is rejected with the field's name in the message.
  if (name.empty()) throw std::runtime_error("The form names no result page (" + std::string(field) + ")");
  // The name comes from the request: it must stay inside the templates folder.
  std::string path = ResolveRequestTemplatePath(name, Options.path_to_templates);
  std::error_code ignored;
  // The error_code overload does not throw; a path that cannot be checked counts as no file.
  if (!std::filesystem::is_regular_file(path, ignored))
    throw std::runtime_error("The result page \"" + name + "\" of the form does not exist");
  return path;
}

std::string TVorlinFormToMailContext::AccountHeader() const {
  if (!Account) return {};
  const TApplicationRole* role = Account->Role();
  const TApplicationType* type = role ? role->ApplicationType() : nullptr;
  // A missing role or application type leaves its slot empty instead of failing; the four values
  // fill the header's four "%s" in order.
  const std::string header = FillFormat(kFormHeader, {type ? type->DisplayLabel : std::string(),
                                                      Account->AccountName, Account->CatalogName,
                                                      role ? role->ShownName() : std::string()});
  // The header ends with a 59-dash rule and CR LF before the fields.
  return header + std::string(kFormHeaderRule, '-') + "\r\n";
}

std::string TVorlinFormToMailContext::TemplateFile() {
  // Until AcceptPost has run, or without a worker, no template is chosen.
  if (!worker_ || worker_->ResultText.empty()) return {};
  // Both paths were checked to exist in InitContext.
  return worker_->Succeeded ? okTemplate_ : failTemplate_;
}

void TVorlinFormToMailContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                          std::string& replaceText) {
  TVorlinRegisteredContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  // Both tag names give the same HTML-encoded result text.
  if (SameText(tagName, kTagRegResult) || SameText(tagName, kTagActionResult))
    replaceText = EncodedResult(worker_.get());
}

// ---- reminder -----------------------------------------------------------------------

void TVorlinRemindContext::InitContext() {
  TVorlinContext::InitContext();
  if (!Initialized) return;
  // The blocks are gathered on every request, a GET included, though only a POST sends them.
  const std::string blocks = AccountBlocks();
  TVorlinFormToMailParams params =
      MailParams(VorlinOptions(), kFormFailed, FillFormat(kRemindAnswered, {email}), kRemindSubject, email);
  // Without matching accounts Body stays empty, which TVorlinRemindMail takes as nothing to send.
  if (!blocks.empty()) params.Body = kRemindIntro + blocks;
  // No preset error and no WithinAddressLimit check: this page relies on TReminderRateLimit
  // instead.
  worker_ = std::make_unique<TVorlinRemindMail>(*this, std::nullopt, std::move(params));
}

std::string TVorlinRemindContext::AccountBlocks() const {
  std::string blocks;
  // An empty address matches nothing, so accounts without an e-mail address are never listed.
  if (email.empty()) return blocks;
  const TUserAccountsList& accounts = VorlinOptions().Model().UserAccounts();
  for (int i = 0; i < accounts.Count(); ++i) {
    const TUserAccount& account = accounts.Items(i);
    if (!SameText(account.AccountE_mail, email)) continue;
    const TApplicationRole* role = account.Role();
    // Each block starts with a 46-dash rule and CR; a missing role leaves the role name empty.
    blocks += std::string(kRemindBlockRule, '-') + "\r" +
              FillFormat(kRemindBlock, {role ? role->RoleName : std::string(), account.Username, account.Password});
  }
  return blocks;
}

std::string TVorlinRemindContext::TemplateFile() {
  const TVorlinOptions& options = VorlinOptions();
  return ResultTemplate(worker_.get(), options.pgREMINDOK, options.pgREMINDFAIL, options.path_to_templates);
}

void TVorlinRemindContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                      std::string& replaceText) {
  TVorlinContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  // tag_rememail shows the requested address as given, HTML-encoded.
  if (SameText(tagName, kTagRegResult))
    replaceText = EncodedResult(worker_.get());
  else if (SameText(tagName, kTagRemEmail))
    replaceText = ZMQHTMLEncode(email);
}

}  // namespace vorlin
