// The request as an action plug-in sees it, for tests that drive a plug-in
// through Execute and GetResultPage the way the server does. Every value is
// a public field; each list call can be made to fail.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plugins/contract/IActionsBase.h"

namespace vorlin::testing {

class TTestRequestContext final : public ComObject<IVorlinRegisteredRequestContext> {
 public:
  std::vector<std::string> requestFields{"q=kola", "page=2"};
  std::vector<std::string> accountParams{"#AccountE_mail=jan@example.com", "#AccountName=jan"};
  std::vector<std::string> optionsFields{"SMTPServer=mail.example.com"};
  std::string connectionString = "Provider=SQLite;rw";
  std::string readOnlyConnectionString = "Provider=SQLite;ro";
  std::string catalog = "shop";
  int32_t commandTimeout = 30;
  std::string sessionId = "S1";
  // The session code of a day serial.
  std::function<int32_t(int32_t)> sessionCode = [](int32_t) { return 1234; };
  // Which list call fails, and how: its status or its delivered result.
  std::string failingList;
  HRESULT failingStatus = S_OK;
  HRESULT failingResult = S_OK;

  HRESULT ircCommandTimeout(int32_t* seconds) override { return *seconds = commandTimeout, S_OK; }
  HRESULT ircConnectionString(int16_t readOnly, Variant* text) override {
    *text = Variant(readOnly ? readOnlyConnectionString : connectionString);
    return S_OK;
  }
  HRESULT ircDefaultCatalog(Variant* value) override { return *value = Variant(catalog), S_OK; }
  HRESULT ircGetAccountParams(IStrings** list, HRESULT* result) override {
    return Deliver("ircGetAccountParams", accountParams, list, result);
  }
  IStream* ircGetFile(int32_t) override { return nullptr; }
  Variant ircGetFileFieldName(int32_t) override { return {}; }
  Variant ircGetFileName(int32_t) override { return {}; }
  int32_t ircGetFilesCount() override { return 0; }
  HRESULT ircGetOptionsFields(IStrings** list, HRESULT* result) override {
    return Deliver("ircGetOptionsFields", optionsFields, list, result);
  }
  HRESULT ircGetRequestFields(IStrings** list, HRESULT* result) override {
    return Deliver("ircGetRequestFields", requestFields, list, result);
  }
  HRESULT ircRemoteAddr(Variant* address) override { return *address = Variant("127.0.0.1"), S_OK; }
  HRESULT ircSessionID(Variant* session) override { return *session = Variant(sessionId), S_OK; }
  HRESULT ircSessionIDHash(int32_t value, int32_t* code) override { return *code = sessionCode(value), S_OK; }

 private:
  HRESULT Deliver(const std::string& name, const std::vector<std::string>& lines, IStrings** list, HRESULT* result) {
    if (name == failingList) {
      *result = failingResult;
      if (Failed(failingStatus) || Failed(failingResult)) return failingStatus;
    }
    *list = ComPtr<IStrings>(new TStringsObject(lines)).Detach();
    *result = S_OK;
    return S_OK;
  }
};

}  // namespace vorlin::testing
