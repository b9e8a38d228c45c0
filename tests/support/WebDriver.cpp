/*
 * Runs one chromedriver child process per object and talks to it over plain HTTP/1.1, one request
 * per connection. The constructor starts the driver, waits until /status answers and creates a
 * browser session; every later call goes through SessionCommand, which prefixes the session path,
 * and Command, which sends the request and turns a non-200 reply into an exception. The destructor
 * deletes the session first and only then ends the driver process.
 */
#include "tests/support/WebDriver.h"

#include <unistd.h>

#include <optional>
#include <thread>
#include <stdexcept>

#include "tests/support/HttpClient.h"

namespace vorlin::testing {

namespace {

constexpr char kChromium[] = "/usr/bin/chromium";
constexpr char kChromeDriver[] = "/usr/bin/chromedriver";
// The W3C element reference key.
constexpr char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace

// Both programs must exist and be executable by this process.
bool WebDriver::Available() { return access(kChromium, X_OK) == 0 && access(kChromeDriver, X_OK) == 0; }

// The temporary folders are members declared before port_ and driver_, so output_ already exists
// when its path is handed to the child process.
WebDriver::WebDriver() : port_(test::FreePort()) {
  if (!Available()) throw std::runtime_error("chromium and chromium-driver are not installed");
  driver_ = std::make_unique<test::TChildProcess>(
      std::vector<std::string>{kChromeDriver, "--port=" + std::to_string(port_)},
      std::map<std::string, std::string>{}, output_.Path());
  // The driver's error output is quoted in the exception so a failed start can be diagnosed from
  // the test log.
  if (!test::WaitUntil([this] { return test::AnswersHttp(port_, "/status"); }))
    throw std::runtime_error("chromedriver did not start: " + driver_->Stderr());

  // The profile folder is fresh for each object, so no cookies or storage carry over between
  // tests.
  nlohmann::json args = nlohmann::json::array(
      {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
       "--disable-background-networking", "--disable-component-update", "--disable-sync",
       "--disable-dev-shm-usage", "--user-data-dir=" + profile_.Path()});
  nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch", {{"browserName", "chrome"}, {"goog:chromeOptions", {{"binary", kChromium}, {"args", args}}}}}}}};
  // There is no session yet, so the raw Command is used; at() throws when the reply has no session
  // id.
  nlohmann::json created = Command("POST", "/session", capabilities);
  session_ = created.at("sessionId").get<std::string>();
}

WebDriver::~WebDriver() {
  try {
    // Errors are swallowed because a destructor must not throw.
    if (!session_.empty()) Command("DELETE", "/session/" + session_);
  } catch (const std::exception&) {
    // The driver is killed below anyway.
  }
  driver_.reset();
}

nlohmann::json WebDriver::Command(std::string_view method, const std::string& path, const nlohmann::json& body) {
  // A null body sends no Content-Type and Content-Length 0, while an empty JSON object dumps to a
  // non-empty "{}", which is why clicks and alert accepts pass nlohmann::json::object() as their
  // POST body.
  const std::string text = body.is_null() ? std::string() : body.dump();
  // Each command opens its own connection and asks the driver to close it afterwards.
  std::vector<std::string> headers{"Connection: close"};
  if (!text.empty()) headers.push_back("Content-Type: application/json; charset=utf-8");
  std::string request;
  request.append(method).append(" ").append(path).append(" HTTP/1.1\r\nHost: 127.0.0.1:");
  request.append(std::to_string(port_)).append("\r\n");
  for (const std::string& header : headers) request += header + "\r\n";
  request += "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
  HttpConnection connection(port_);
  connection.Send(request);
  // Page loads and clicks that navigate answer only when the page is there.
  HttpAnswer answer = ParseHttpAnswer(connection.ReadMessage(std::chrono::seconds(60)));
  if (!answer.received) throw std::runtime_error("no answer from chromedriver to " + path);
  // A body that is not JSON throws a parse error, which is not a std::runtime_error.
  nlohmann::json reply = nlohmann::json::parse(answer.body);
  const nlohmann::json& value = reply.at("value");
  if (answer.status != 200) {
    // The driver's message is dumped as JSON, so it appears in quotes; without one the whole body
    // is quoted.
    const std::string message = value.is_object() && value.contains("message") ? value["message"].dump() : answer.body;
    throw std::runtime_error("WebDriver " + path + ": " + message);
  }
  return value;
}

nlohmann::json WebDriver::SessionCommand(std::string_view method, const std::string& path,
                                         const nlohmann::json& body) {
  // For example "/url" becomes "/session/<id>/url"; session_ must already be set by the
  // constructor.
  return Command(method, "/session/" + session_ + path, body);
}

void WebDriver::Navigate(const std::string& url) { SessionCommand("POST", "/url", {{"url", url}}); }
std::string WebDriver::CurrentUrl() { return SessionCommand("GET", "/url").get<std::string>(); }
std::string WebDriver::Title() { return SessionCommand("GET", "/title").get<std::string>(); }
std::string WebDriver::PageSource() { return SessionCommand("GET", "/source").get<std::string>(); }
std::string WebDriver::CookieValue(const std::string& name) {
  // The cookie endpoint answers with an object; only its "value" field is returned.
  return SessionCommand("GET", "/cookie/" + name).at("value").get<std::string>();
}

std::string WebDriver::Find(const std::string& cssSelector) {
  nlohmann::json found = SessionCommand("POST", "/element", {{"using", "css selector"}, {"value", cssSelector}});
  // The returned id is what Click, Type, Property and Text put into their element paths.
  return found.at(kElementKey).get<std::string>();
}

void WebDriver::Click(const std::string& elementId) {
  SessionCommand("POST", "/element/" + elementId + "/click", nlohmann::json::object());
}

void WebDriver::Type(const std::string& elementId, const std::string& text) {
  SessionCommand("POST", "/element/" + elementId + "/value", {{"text", text}});
}

std::string WebDriver::Property(const std::string& elementId, const std::string& name) {
  nlohmann::json value = SessionCommand("GET", "/element/" + elementId + "/property/" + name);
  // Non-string properties are returned as JSON text, so a boolean true becomes "true" and a
  // missing property "null".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string WebDriver::Text(const std::string& elementId) {
  return SessionCommand("GET", "/element/" + elementId + "/text").get<std::string>();
}

std::string WebDriver::WindowHandle() { return SessionCommand("GET", "/window").get<std::string>(); }

std::vector<std::string> WebDriver::WindowHandles() {
  return SessionCommand("GET", "/window/handles").get<std::vector<std::string>>();
}

void WebDriver::SwitchToWindow(const std::string& handle) { SessionCommand("POST", "/window", {{"handle", handle}}); }

std::string WebDriver::SwitchToPopUp() {
  const std::string opener = WindowHandle();
  std::string popUp;
  // When several other windows exist, the last one listed wins; errors while listing count as not
  // yet.
  WaitFor([&] {
    for (const std::string& handle : WindowHandles())
      if (handle != opener) popUp = handle;
    return !popUp.empty();
  });
  if (popUp.empty()) throw std::runtime_error("no pop-up window opened");
  SwitchToWindow(popUp);
  // The opener is returned so the caller can switch back with SwitchToWindow.
  return opener;
}

std::optional<std::string> WebDriver::AlertText() {
  try {
    return SessionCommand("GET", "/alert/text").get<std::string>();
  } catch (const std::runtime_error&) {
    return std::nullopt;  // no such alert
  }
}

void WebDriver::AcceptAlert() { SessionCommand("POST", "/alert/accept", nlohmann::json::object()); }

bool WebDriver::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  // The steady clock keeps the bound unaffected by changes to the wall clock.
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    try {
      if (condition()) return true;
    } catch (const std::exception&) {
      // Not there yet.
    }
    // The condition is tried at least once even with a zero time-out; with the default 10 seconds
    // and 50 ms pauses that is about 200 tries.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

nlohmann::json WebDriver::Execute(const std::string& script) {
  // An empty argument array is sent; the reply's value is whatever the script returned.
  return SessionCommand("POST", "/execute/sync", {{"script", script}, {"args", nlohmann::json::array()}});
}

}  // namespace vorlin::testing
