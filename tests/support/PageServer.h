// The real server program serving the bundled application's pages: a
// temporary application folder with copies of apps/vorlin0.ini, the templates
// and the document root, its own vorlin.ini on a free loopback port, and the
// server started as a child process. A browser-like client keeps the cookies
// that the server sets, as a browser would.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/NotifySocket.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

class BrowserClient;

class PageServer {
 public:
  // Option lines (name=value) for vorlin.ini; each replaces the line of the
  // same name of the defaults (Port, SSLPort=0, DOCROOT=www,
  // DEFAULTDOC=index.html, FILES=html,css,js, SOAP=0, LogRequests=0,
  // IPALLOW=*, and the test login on: test_login_user=ovtek,
  // test_login_password=quillpond) or is added. Sections may follow in extraText.
  using Lines = std::vector<std::pair<std::string, std::string>>;

  PageServer();
  // Stops the server.
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  TempDir& Folder() { return folder_; }
  int Port() const { return port_; }
  // A fresh client of this server, without cookies.
  BrowserClient Client() const;
  // A client with a session and its form token, as after the login page.
  BrowserClient ClientWithSession() const;

  // Writes vorlin.ini, starts the program and waits until it answers HTTP.
  // Throws std::runtime_error (with the program's output) when it does not.
  void Start(const Lines& options = {}, const std::string& extraText = {});
  // The same with the program run as the service, telling its readiness
  // and reloads to a notify socket of the test.
  void StartAsService(const Lines& options = {}, const std::string& extraText = {});
  // Writes vorlin.ini and runs the program as the service until it ends (a
  // start that fails); its exit code (-1 when it did not end), its
  // standard error in err.
  int RunAsService(const Lines& options, std::string* err);
  // SIGHUP to the service, and back once the service told the manager that
  // the reload is done.
  void Reload();
  std::string Stderr() const;
  void Stop();
  // What the program wrote to standard error so far: its server log.
  std::string Log() const;

 private:
  void WriteOptions(const Lines& options, const std::string& extraText);
  void Launch(const std::vector<std::string>& switches, const std::map<std::string, std::string>& env);

  TempDir folder_;
  TempDir output_;
  int port_;
  std::unique_ptr<test::TChildProcess> process_;
  std::unique_ptr<test::NotifySocket> notify_;
};

// One cookie as the client keeps it.
struct KeptCookie {
  std::string value;
  std::string attributes;  // the rest of the Set-Cookie value, as sent
};

// A client that sends the cookies it was given back with every request.
// A cookie whose value is "logged_out" is kept like any other. Like the forms
// of a page, a form it posts carries the form token (ZMQTOKEN) of the last
// page that showed one, unless the fields name a token of their own.
class BrowserClient {
 public:
  explicit BrowserClient(int port, bool tls = false) : http_(port, tls) {}

  HttpAnswer Get(std::string_view pathAndQuery, const std::vector<std::string>& headers = {});
  // A form post (application/x-www-form-urlencoded); fields are encoded here.
  HttpAnswer PostForm(std::string_view path, const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::vector<std::string>& headers = {});

  const std::map<std::string, KeptCookie>& Cookies() const { return cookies_; }
  std::string Cookie(const std::string& name) const;
  void SetCookie(const std::string& name, const std::string& value) { cookies_[name].value = value; }
  void ClearCookies() { cookies_.clear(); }
  // The form token learnt from the last page that had one; empty before.
  const std::string& FormToken() const { return formToken_; }
  void ForgetFormToken() { formToken_.clear(); }

  // Every Set-Cookie value of an answer, in order.
  static std::vector<std::string> SetCookies(const HttpAnswer& answer);

 private:
  HttpAnswer Send(std::string_view method, std::string_view path, std::vector<std::string> headers,
                  std::string_view body);
  void Keep(const HttpAnswer& answer);

  HttpClient http_;
  std::map<std::string, KeptCookie> cookies_;
  std::string formToken_;
};

// "%XX" for everything but letters, digits and "-_.~" (form field encoding).
std::string FormEncode(std::string_view text);

}  // namespace vorlin::testing
