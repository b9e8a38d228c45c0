#include "tests/support/PageServer.h"

#include <strings.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "platform/web/HTTPApp.h"

namespace vorlin::testing {

namespace fs = std::filesystem;

namespace {

void CopyFromApps(const std::string& name, const std::string& target) {
  const fs::path source = fs::path(VORLIN_SOURCE_DIR) / "apps" / name;
  fs::copy(source, fs::path(target) / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace

PageServer::PageServer() : port_(test::FreePort()) {
  CopyFromApps("vorlin0.ini", folder_.Path());
  CopyFromApps("templates", folder_.Path());
  CopyFromApps("www", folder_.Path());
}

PageServer::~PageServer() { Stop(); }

void PageServer::Start(const Lines& options, const std::string& extraText) {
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
  folder_.Write("vorlin.ini", ini + extraText);

  process_ = std::make_unique<test::TChildProcess>(
      std::vector<std::string>{VORLIN_SVC_PATH, "--home", folder_.Path()}, std::map<std::string, std::string>{},
      output_.Path());
  if (!test::WaitUntil([this] { return test::AnswersHttp(port_, "/"); })) {
    const std::string output = process_->Stdout() + process_->Stderr();
    Stop();
    throw std::runtime_error("the server did not start: " + output);
  }
}

void PageServer::Stop() {
  if (!process_) return;
  if (process_->Running()) {
    process_->Signal(SIGTERM);
    process_->WaitExit();
  }
  process_.reset();
}

std::string PageServer::Log() const { return process_ ? process_->Stderr() : std::string(); }

BrowserClient PageServer::Client() const { return BrowserClient(port_); }

BrowserClient PageServer::ClientWithSession() const {
  BrowserClient client = Client();
  client.Get("/Page");
  return client;
}

// ---- client ----

std::string FormEncode(std::string_view text) { return URLEncode(text); }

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

HttpAnswer BrowserClient::PostForm(std::string_view path,
                                   const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::vector<std::string>& headers) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += FormEncode(name) + "=" + FormEncode(value);
  }
  std::vector<std::string> all = headers;
  all.push_back("Content-Type: application/x-www-form-urlencoded");
  return Send("POST", path, std::move(all), body);
}

}  // namespace vorlin::testing
