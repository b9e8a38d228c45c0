// An in-memory web request and response: the exchange a web module sees,
// without a connection behind it. The response records what was sent.
#pragma once

#include <map>
#include <string>

#include "platform/web/HTTPApp.h"

namespace vorlin::testing {

// Tests fill this request's variables, headers and body before handing it to a module, then read
// Written.
class TMemoryWebRequest : public TWebRequest {
 public:
  // Host "example.test", port "8080" unless set otherwise.
  TMemoryWebRequest(std::string method, std::string path, std::string content = {});

  // Overrides or adds any variable, e.g. rvHost or rvServerPort, after the constructor's defaults.
  void SetVariable(int index, std::string value) { variables_[index] = std::move(value); }
  void SetHeader(const std::string& name, std::string value) { headers_[name] = std::move(value); }

  std::string GetStringVariable(int index) override;
  std::string GetFieldByName(const std::string& name) override;
  int ReadClient(char* buffer, int count) override;
  int WriteClient(const char* buffer, int count) override;
  bool WriteHeaders(int statusCode, const std::string& reasonString, const std::string& headers) override;
  std::string TranslateURI(const std::string& uri) override { return uri; }

  std::string Written;  // what WriteClient/WriteHeaders sent

 private:
  std::map<int, std::string> variables_;
  std::map<std::string, std::string> headers_;
  // Byte offset in the body up to which ReadClient has already handed out data.
  size_t readCursor_ = 0;
};

// Takes the request only to read its protocol version for rsVersion.
class TMemoryWebResponse : public TWebResponse {
 public:
  explicit TMemoryWebResponse(TWebRequest& request) : TWebResponse(request) {}

  std::string GetStringVariable(int index) override;
  void SetStringVariable(int index, const std::string& value) override;
  TDateTime GetDateVariable(int index) override;
  void SetDateVariable(int index, TDateTime value) override;
  int64_t GetIntegerVariable(int index) override;
  void SetIntegerVariable(int index, int64_t value) override;

  std::string Content() override { return content_; }
  void SetContent(const std::string& content) override;
  void SetContentStream(std::unique_ptr<std::istream> stream) override;
  int StatusCode() override { return status_; }
  void SetStatusCode(int code) override { status_ = code; }

  void SendResponse() override;
  void SendRedirect(const std::string& uri) override;
  bool Sent() override { return sendCount_ > 0; }

  // The number of SendResponse and SendRedirect calls; Sent() only tells whether it is above zero.
  int SendCount() const { return sendCount_; }

 private:
  std::map<int, std::string> strings_;
  std::map<int, TDateTime> dates_;
  int64_t contentLength_ = 0;
  std::string content_;
  // Stays 200 until SetStatusCode or SendRedirect changes it.
  int status_ = 200;
  int sendCount_ = 0;
};

}  // namespace vorlin::testing
