// A real browser for page tests: headless Chromium driven through
// chromedriver's WebDriver protocol (JSON over HTTP on a loopback port).
// Each WebDriver starts its own chromedriver and browser with a fresh
// profile and ends both when it dies.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

class WebDriver {
 public:
  // Throws std::runtime_error when chromedriver or the browser cannot start.
  WebDriver();
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // True when chromium and chromedriver are installed.
  static bool Available();

  void Navigate(const std::string& url);
  std::string CurrentUrl();
  std::string Title();
  std::string PageSource();

  // The element found by a CSS selector; throws when there is none.
  std::string Find(const std::string& cssSelector);
  void Click(const std::string& elementId);
  void Type(const std::string& elementId, const std::string& text);
  std::string Property(const std::string& elementId, const std::string& name);
  std::string Text(const std::string& elementId);

  // Window handles, for pop-ups.
  std::string WindowHandle();
  std::vector<std::string> WindowHandles();
  void SwitchToWindow(const std::string& handle);
  // Waits for a pop-up, a window other than the current one, and switches to
  // it; the handle of the window it was opened from. Throws when none opens.
  std::string SwitchToPopUp();
  // The text of an open alert dialog, or nothing when none is open.
  std::optional<std::string> AlertText();
  // Accepts the open alert or confirmation dialog (its OK button).
  void AcceptAlert();

  // Polls until the condition holds (errors such as a stale element while
  // a page loads count as "not yet"); false after the time-out.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for a page with that title.
  bool WaitForTitle(const std::string& title) {
    return WaitFor([&] { return Title() == title; });
  }

  // Runs a script in the page; its return value.
  nlohmann::json Execute(const std::string& script);
  // The value of the current page's cookie of that name, HttpOnly ones too.
  std::string CookieValue(const std::string& name);

 private:
  nlohmann::json Command(std::string_view method, const std::string& path, const nlohmann::json& body = nullptr);
  nlohmann::json SessionCommand(std::string_view method, const std::string& path,
                                const nlohmann::json& body = nullptr);

  TempDir profile_;
  TempDir output_;
  int port_;
  std::unique_ptr<test::TChildProcess> driver_;
  std::string session_;
};

}  // namespace vorlin::testing
