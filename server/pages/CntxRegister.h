// The pages that turn a posted form into an e-mail: the registration of a
// visitor, the form-to-mail of a logged-in user and the reminder of login
// data. Each context owns one TVorlinFormToMail, which composes and sends
// the mail when RenderContent accepts the POST; the outcome (ResultText,
// MailSent) chooses the result template and fills tag_regresult.
//
// A GET never sends mail. A worker handles at most one mail.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/pages/AppCntx.h"

namespace vorlin {

// What one mail says and where it goes.
struct TVorlinFormToMailParams {
  std::string FailFormat;   // failure text, one "%s" for the error text
  std::string SuccessText;
  std::string MailFrom;
  std::string MailTo;
  std::string Subject;
  std::string BodyFooter;   // after the listed form fields
  std::string BodyHeader;   // before the listed form fields
  std::string Body;         // the whole body; empty: composed from the form
};

// Sends the context's form as one mail when the form is posted.
class TVorlinFormToMail : public TBaseImplementsIRequestAcceptPost {
 public:
  // With a preset error the outcome is decided at once (the failure text
  // filled with it) and no mail is ever sent.
  TVorlinFormToMail(tRequestContext& owner, const std::optional<std::string>& presetError,
                    TVorlinFormToMailParams params);

  // Only while ResultText is empty: composes the body when Params.Body is
  // blank (the request fields without the context's published names, one
  // "name=value" line each, between header and footer), sends the mail with
  // the options' SMTP settings and records the outcome. Failures of the
  // transport become the failure text, as a plain message with the
  // reference of their log line (the mail server's answer is the
  // operator's; see ErrorNotice); nothing leaves this call.
  void AcceptPost() override;

  std::string ResultText;  // empty until the mail has been handled
  bool MailSent = false;
  // The outcome is the success page (the mail went out, or the reminder
  // answers as if it had).
  bool Succeeded = false;
  TVorlinFormToMailParams Params;

 protected:
  // The outcome is a failure with that error text.
  void Fail(const std::string& errorText);
  // The outcome is the success text, without a mail.
  void SucceedWithoutMail();

 private:
  void ComposeBody();
  // Raises with the reason when the mail cannot be sent.
  void SendMail();
  std::string MailFaultText(const std::string& failure) const;
};

// One reminder mail per address per minute, for the whole process, so that
// the reminder page, which anyone may call, cannot flood a mailbox. The
// table forgets addresses after the minute and holds at most kMaxAddresses;
// when that many addresses were mailed within the minute, further ones are
// refused until the oldest expire.
class TReminderRateLimit {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kInterval{60};
  static constexpr size_t kMaxAddresses = 10000;

  // True and the address (case ignored) recorded at now when no mail went
  // to it within the interval; false otherwise.
  bool TryAcquire(std::string_view address, TClock::time_point now = TClock::now());
  // Forgets the address: its mail did not go out after all.
  void Release(std::string_view address);
  // The limit every reminder page shares.
  static TReminderRateLimit& Shared();

 private:
  void ForgetExpired(TClock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, TClock::time_point> lastMail_;
};

// A visitor's registration form mailed to EMAIL_Registrace_To; no login.
// With pgREGISTSecCodeField set, the request must carry that field with the
// security code of today's or yesterday's picture of the session (else
// "Security code verification failed" leaves the construction); the field
// is never mailed. A client address past register_per_address forms within
// rate_limit_window gets the failure page without any mail.
class TVorlinRegistrationContext : public TVorlinContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinRegistrationContext)
  using TVorlinContext::TVorlinContext;

  void InitContext() override;
  IRequestAcceptPost* RequestAcceptPost() override { return worker_.get(); }
  // pgREGISTOK / pgREGISTFAIL once there is a result.
  std::string TemplateFile() override;
  // tag_regresult.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

  TVorlinFormToMail* Worker() const { return worker_.get(); }

 private:
  void VerifySecurityCode();

  std::unique_ptr<TVorlinFormToMail> worker_;
};

// Any form of a logged-in user's page mailed to EMAIL_Registrace_To with a
// header naming the account. The request names the subject and the result
// templates; both must name existing template files inside the templates
// folder, or the construction fails before any mail goes out. A client
// address past form_mail_per_address forms within rate_limit_window gets
// the failure page without any mail.
class TVorlinFormToMailContext : public TVorlinRegisteredContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinFormToMailContext)
  using TVorlinRegisteredContext::TVorlinRegisteredContext;

  // Published.
  std::string f2m_FAIL;
  std::string f2m_OK;
  std::string f2m_SUBJECT;

  void InitContext() override;
  IRequestAcceptPost* RequestAcceptPost() override { return worker_.get(); }
  // f2m_OK / f2m_FAIL once there is a result.
  std::string TemplateFile() override;
  // tag_regresult and tag_actionresult.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

  TVorlinFormToMail* Worker() const { return worker_.get(); }
  // The header of the mail: application, account, catalog and role.
  std::string AccountHeader() const;

 private:
  // The path of a result page named by the request field; raises when the
  // name is empty, leads out of the templates folder or names no file.
  std::string ResultPageTemplate(const std::string& name, std::string_view field) const;

  std::unique_ptr<TVorlinFormToMail> worker_;
  std::string okTemplate_;
  std::string failTemplate_;
};

// The login data of every account with the address email (case ignored)
// mailed to that address; no login. A POST answers with the same success
// text whether the address has accounts or not, and whether its mail goes
// out now or went within TReminderRateLimit's interval (then no second
// one goes); only a failing transport gives the failure page. A GET has no
// result.
class TVorlinRemindContext : public TVorlinContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinRemindContext)
  using TVorlinContext::TVorlinContext;

  // Published.
  std::string email;

  void InitContext() override;
  IRequestAcceptPost* RequestAcceptPost() override { return worker_.get(); }
  // pgREMINDOK / pgREMINDFAIL once there is a result.
  std::string TemplateFile() override;
  // tag_regresult; tag_rememail (the address, HTML-encoded).
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

  TVorlinFormToMail* Worker() const { return worker_.get(); }

 private:
  // The login blocks of the matching accounts; empty when none.
  std::string AccountBlocks() const;

  std::unique_ptr<TVorlinFormToMail> worker_;
};

}  // namespace vorlin
