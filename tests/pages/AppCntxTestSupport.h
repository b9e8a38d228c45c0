// An application context under test: an in-memory exchange and application
// options holding the shop model, with the main module's action paths.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <string_view>

#include "common/html/acgiLow.h"
#include "platform/core/FormatSettings.h"
#include "server/pages/AppCntx.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/MemoryWebExchange.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

// Identities of the shop model.
inline constexpr const char* kCustomerOrdersItem = "{00000000-0000-0000-0004-000000000001}";   // Moje objednávky
inline constexpr const char* kCustomerInvoicesItem = "{00000000-0000-0000-0004-000000000002}";  // Moje faktury
inline constexpr const char* kSellerProductsItem = "{00000000-0000-0000-0004-000000000003}";    // Produkty
inline constexpr const char* kCustomerUser = "novakova";  // role Zákazník
inline constexpr const char* kSellerUser = "dvorak";      // role Obchodník

struct AppContextFixture {
  // method, path and query; a form content for POST.
  AppContextFixture(std::string method, std::string path, std::string query = {}, std::string form = {})
      : request(std::move(method), std::move(path), form), response(request) {
    request.SetVariable(rvQuery, std::move(query));
    if (!form.empty()) request.SetVariable(rvContentType, "application/x-www-form-urlencoded");
    options.path_to_templates = templates.Path();
    options.ShowListPath = "/ShowList";
    options.ShowDetailPath = "/ShowDetail";
    options.DoActionPath = "/Action";
    options.ImgPath = "/Img";
    options.ShowImgPath = "/ShowImg";
    options.LoadApplicationModel(VORLIN_MODEL_FIXTURE_DIR);
  }

  TInetMgrModel& Model() { return options.Model(); }

  TUserAccount& Account(std::string_view username) {
    TUserAccountsList& accounts = Model().UserAccounts();
    for (int i = 0; i < accounts.Count(); ++i)
      if (accounts.Items(i).Username == username) return accounts.Items(i);
    throw std::runtime_error("no account " + std::string(username));
  }

  // The user cookie the main module writes after a login of that account.
  void LogInAs(const std::string& accountID) {
    Cookie("ZMQCGIUSERID", options.SealUserLogin(EncodeGUIDText(accountID), false, UnixMilliseconds()));
  }
  void LogIn(std::string_view username) { LogInAs(Account(username).InstanceID()); }

  void Cookie(const std::string& name, const std::string& value) {
    request.CookieFields().Add(name + "=" + value);
  }

  template <class TContext, class... Args>
  std::unique_ptr<TContext> Create(Args&&... args) {
    return CreateContext<TContext>(request, options, response, std::forward<Args>(args)...);
  }

  static std::string Render(tRequestContext& context, const std::string& text) {
    return ContextFixture::Render(context, text);
  }

  TempDir templates;
  TMemoryWebRequest request;
  TMemoryWebResponse response;
  TVorlinOptions options;
};

// Restores the process's format settings after a test changes them.
struct SavedFormatSettings {
  TFormatSettings saved = FormatSettings();
  ~SavedFormatSettings() { FormatSettings() = saved; }
};

// Day.month.year short dates for one test.
struct DayMonthYearDates : SavedFormatSettings {
  DayMonthYearDates() {
    FormatSettings().ShortDateFormat = "d.M.yyyy";
    FormatSettings().DateSeparator = '.';
  }
};

// Points the process's user connection at a SQLite folder for one test and
// puts the old strings back afterwards.
class TUserConnectionScope {
 public:
  TUserConnectionScope(TVorlinOptions& options, const std::string& folder)
      : settings_(options.Model().GlobalSettings()) {
    TConnectionManager& manager = settings_->UserConnection();
    saved_ = {manager.RW_ConnectionString, manager.R_ConnectionString};
    manager.RW_ConnectionString = manager.R_ConnectionString = "Provider=SQLite;Data Source=" + folder;
  }
  ~TUserConnectionScope() {
    TConnectionManager& manager = settings_->UserConnection();
    manager.RW_ConnectionString = saved_.first;
    manager.R_ConnectionString = saved_.second;
  }
  TUserConnectionScope(const TUserConnectionScope&) = delete;
  TUserConnectionScope& operator=(const TUserConnectionScope&) = delete;

 private:
  std::shared_ptr<T_GlobalSettings> settings_;
  std::pair<std::string, std::string> saved_;
};

}  // namespace vorlin::testing
