/*
 * Runs the server program from a temporary copy of the application's ini file, templates and
 * document root, and talks to it like a browser. WriteOptions merges test options into defaults
 * and writes vorlin.ini; Launch starts the child and waits until it answers HTTP; Start and
 * StartAsService differ in the switch passed and the notify socket. BrowserClient sends its kept
 * cookies with every request, stores the Set-Cookie values and the last form token from each
 * answer, and PostForm adds that token to posts.
 */
#include "tests/support/PageServer.h"

#include <strings.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <filesystem>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "platform/web/HTTPApp.h"

namespace vorlin::testing {

namespace fs = std::filesystem;

namespace {

// Copies a file or a whole folder from the source tree's apps folder into target under the same
// name, replacing whatever is there.
void CopyFromApps(const std::string& name, const std::string& target) {
  const fs::path source = fs::path(VORLIN_SOURCE_DIR) / "apps" / name;
  fs::copy(source, fs::path(target) / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace

// The port is chosen once per object, so starting again after Stop uses the same port.
PageServer::PageServer() : port_(test::FreePort()) {
  CopyFromApps("vorlin0.ini", folder_.Path());
  CopyFromApps("templates", folder_.Path());
  CopyFromApps("www", folder_.Path());
}

PageServer::~PageServer() { Stop(); }

// Each option replaces the value of every default line with the same name, or else is appended.
// E.g. {{"SOAP","1"},{"Debug","1"}} turns SOAP=0 into SOAP=1 and adds Debug=1 at the end. Names
// compare case-sensitively, so "port" would be added next to Port.
void PageServer::WriteOptions(const Lines& options, const std::string& extraText) {
  Lines lines{{"Port", std::to_string(port_)}, {"SSLPort", "0"},        {"DOCROOT", "www"},
              {"DEFAULTDOC", "index.html"},    {"FILES", "html,css,js"}, {"SOAP", "0"},
              {"LogRequests", "0"},            {"IPALLOW", "*"},
              {"test_login_user", "ovtek"},    {"test_login_password", "quillpond"}};
  for (const auto& [name, value] : options) {
    bool replaced = false;
    for (auto& line : lines)
      if (line.first == name) line.second = value, replaced = true;
    if (!replaced) lines.emplace_back(name, value);
  }
  std::string ini = "[OPTIONS]\n";
  for (const auto& [name, value] : lines) ini += name + "=" + value + "\n";
  // extraText follows the OPTIONS lines verbatim, so any further section has to start with its own
  // header line.
  folder_.Write("vorlin.ini", ini + extraText);
}

void PageServer::Launch(const std::vector<std::string>& switches, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{VORLIN_SVC_PATH, "--home", folder_.Path()};
  argv.insert(argv.end(), switches.begin(), switches.end());
  process_ = std::make_unique<test::TChildProcess>(argv, env, output_.Path());
  // A program that ended (a start that failed) will not answer.
  test::WaitUntil([this] { return test::AnswersHttp(port_, "/") || !process_->Running(); });
  // Checked again because the wait also ends when the program exits or time runs out; the output
  // is read before Stop resets process_.
  if (!test::AnswersHttp(port_, "/")) {
    const std::string output = process_->Stdout() + process_->Stderr();
    Stop();
    throw std::runtime_error("the server did not start: " + output);
  }
}

void PageServer::Start(const Lines& options, const std::string& extraText) {
  WriteOptions(options, extraText);
  Launch({}, {});
}

void PageServer::StartAsService(const Lines& options, const std::string& extraText) {
  WriteOptions(options, extraText);
  // The socket must exist before launch, because its path is passed to the child in NOTIFY_SOCKET.
  notify_ = std::make_unique<test::NotifySocket>(output_.File("notify"));
  Launch({"-AS_SERVICE"}, {{"NOTIFY_SOCKET", notify_->Path()}, {"RUNTIME_DIRECTORY", ""}});
  // Answering HTTP is not enough in this mode; the service must also report READY=1.
  if (!notify_->WaitFor("READY=1")) throw std::runtime_error("the service did not report readiness");
}

// Runs the program until it ends instead of keeping it running, with no notify socket, and returns
// RunServer's exit code.
int PageServer::RunAsService(const Lines& options, std::string* err) {
  WriteOptions(options, {});
  return test::RunServer({"--home", folder_.Path(), "-AS_SERVICE"}, {}, output_.Path(), nullptr, err);
}

void PageServer::Reload() {
  // Only StartAsService creates a notify socket, so this throws for a server started with Start.
  if (!process_ || !notify_) throw std::logic_error("Reload needs a server started as the service");
  process_->Signal(SIGHUP);
  // WaitFor searches past its previous match, so the startup READY=1 does not count; only a
  // READY=1 that follows RELOADING=1 ends the reload.
  if (!notify_->WaitFor("RELOADING=1") || !notify_->WaitFor("READY=1"))
    throw std::runtime_error("the service did not report the reload: " + notify_->Received());
}

std::string PageServer::Stderr() const { return process_ ? process_->Stderr() : std::string(); }

// A live child gets SIGTERM and is waited for; the child and the socket are dropped in every case,
// so Stderr and Log read empty afterwards.
void PageServer::Stop() {
  if (process_ && process_->Running()) {
    process_->Signal(SIGTERM);
    process_->WaitExit();
  }
  process_.reset();
  notify_.reset();
}

std::string PageServer::Log() const { return process_ ? process_->Stderr() : std::string(); }

BrowserClient PageServer::Client() const { return BrowserClient(port_); }

BrowserClient PageServer::ClientWithSession() const {
  BrowserClient client = Client();
  // The login page starts the session, and its form gives the form token.
  client.Get("/zmtest");
  return client;
}

// ---- client ----

std::string FormEncode(std::string_view text) { return URLEncode(text); }

// Matches the header name in any case; values keep their order, so when a name repeats, the later
// cookie wins in Keep.
std::vector<std::string> BrowserClient::SetCookies(const HttpAnswer& answer) {
  std::vector<std::string> values;
  for (const auto& [name, value] : answer.headers)
    if (name.size() == 10 && strncasecmp(name.c_str(), "Set-Cookie", 10) == 0) values.push_back(value);
  return values;
}

std::string BrowserClient::Cookie(const std::string& name) const {
  auto it = cookies_.find(name);
  return it == cookies_.end() ? std::string() : it->second.value;
}

void BrowserClient::Keep(const HttpAnswer& answer) {
  // The form token of the last page that had one, as its forms would send it.
  static const std::regex kToken(R"(ZMQTOKEN(?:" value="|=)([0-9a-f]{32}))");
  // Accepts the token either as a hidden input's value or in a query, as exactly 32 lowercase hex
  // digits; a page without one leaves the old token in place.
  std::smatch token;
  if (std::regex_search(answer.body, token, kToken)) formToken_ = token[1];
  // "sid=ab%20c; Path=/" gives name sid, value "ab c" and attributes " Path=/". Values without '='
  // are skipped. Attributes are stored but never acted on, so an expired cookie is still sent
  // back.
  for (const std::string& header : SetCookies(answer)) {
    const size_t eq = header.find('=');
    if (eq == std::string::npos) continue;
    const size_t end = header.find(';', eq);
    const std::string name = HTTPDecode(header.substr(0, eq));
    KeptCookie& kept = cookies_[name];
    kept.value = HTTPDecode(header.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
    kept.attributes = end == std::string::npos ? std::string() : header.substr(end + 1);
  }
}

// All kept cookies go on one Cookie header in map order, each form-encoded. Keep runs before
// returning, so the next request already carries the cookies this one received.
HttpAnswer BrowserClient::Send(std::string_view method, std::string_view path, std::vector<std::string> headers,
                               std::string_view body) {
  if (!cookies_.empty()) {
    std::string line = "Cookie: ";
    bool first = true;
    for (const auto& [name, cookie] : cookies_) {
      if (!first) line += "; ";
      line += FormEncode(name) + "=" + FormEncode(cookie.value);
      first = false;
    }
    headers.push_back(line);
  }
  HttpAnswer answer = http_.Request(method, path, headers, body);
  Keep(answer);
  return answer;
}

HttpAnswer BrowserClient::Get(std::string_view pathAndQuery, const std::vector<std::string>& headers) {
  return Send("GET", pathAndQuery, headers, {});
}

// Fields are joined in order; e.g. {{"a","1 2"}} with token T gives "a=1%202&ZMQTOKEN=T".
HttpAnswer BrowserClient::PostForm(std::string_view path,
                                   const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::vector<std::string>& headers) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += FormEncode(name) + "=" + FormEncode(value);
  }
  const bool hasToken = std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.first == "ZMQTOKEN"; });
  if (!hasToken && !formToken_.empty()) body += (body.empty() ? "ZMQTOKEN=" : "&ZMQTOKEN=") + formToken_;
  std::vector<std::string> all = headers;
  all.push_back("Content-Type: application/x-www-form-urlencoded");
  return Send("POST", path, std::move(all), body);
}

}  // namespace vorlin::testing
