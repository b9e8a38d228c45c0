/*
 * Turns a login bridge's answer into a user name. TLoginBridge::UserName calls Reply, which either
 * fetches TicketURL of the request's ticket through FetchURL or reads the local file named by the
 * bridge. Both paths stop at the same byte limit. BridgeReplyUserName then decodes the bytes
 * through ReplyText and checks "err" and "value". Any exception on the way becomes no user name.
 * libcurl's global setup runs once per process, before the first fetch.
 */
#include "server/web/LoginBridge.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "common/model/StreamPersValues.h"
#include "platform/core/StringList.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

constexpr char kUserAgent[] = "ZMQPLUGIN";

// ---- the reply ----

// The reply's bytes as UTF-8 text, by their byte-order mark.
std::string ReplyText(std::string_view bytes) {
  // FF FE marks UTF-16LE: each byte pair after it is one code unit, low byte first, so 41 00
  // becomes unit 0x0041; an odd trailing byte is dropped.
  if (bytes.starts_with("\xFF\xFE")) {
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return Utf16ToUtf8(units);
  }
  // A UTF-8 byte-order mark is dropped; any other bytes are taken as UTF-8 unchanged.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return std::string(bytes);
}

// "err" missing counts as 0; a member that is no integer refuses.
bool ErrIsZero(const nlohmann::json& reply) {
  const auto err = reply.find("err");
  // A null "err" counts as missing; 0.0 or "0" refuse, since only an integer member is accepted.
  if (err == reply.end() || err->is_null()) return true;
  return err->is_number_integer() && err->get<int64_t>() == 0;
}

// ---- the fetch ----

void InitCurlOnce() {
  static std::once_flag once;
  // If the init throws, call_once leaves the flag unset, so the next fetch tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("HTTP client cannot start");
  });
}

// tooLarge lets FetchURL tell a refusal by size from other transfer errors.
struct TFetchBuffer {
  std::string body;
  size_t maxBytes;
  bool tooLarge = false;
};

size_t AppendChunk(char* data, size_t size, size_t count, void* userData) {
  auto& buffer = *static_cast<TFetchBuffer*>(userData);
  const size_t length = size * count;
  // Example: with maxBytes 1048576 and 1048000 bytes held, a 1000-byte chunk would make 1049000,
  // so none of it is kept.
  if (buffer.body.size() + length > buffer.maxBytes) {
    buffer.tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  buffer.body.append(data, length);
  return length;
}

using TCurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using TCurlHeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void SetOptions(CURL* curl, const std::string& url, curl_slist* headers, TFetchBuffer& buffer,
                const TFetchLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Neither the first URL nor a redirect may lead to another scheme (file:,
  // ftp: and the like).
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed, at most 5 of them.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.timeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // request threads: no alarm signals
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
}

std::string ReadFileLimited(const std::string& fileName, size_t maxBytes) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot read the login bridge file " + fileName);
  std::string bytes;
  // One byte past the limit is read, so a file of exactly maxBytes passes and a larger one is
  // caught without reading it whole.
  bytes.resize(maxBytes + 1);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (bytes.size() > maxBytes) throw std::runtime_error("The login bridge file " + fileName + " is too large");
  return bytes;
}

}  // namespace

std::optional<std::string> BridgeReplyUserName(std::string_view bytes) {
  // An empty reply from Reply (nothing to ask) ends here.
  if (bytes.size() < 3) return std::nullopt;
  // With exceptions off, malformed JSON gives a discarded value, which is_object rejects, so bad
  // text refuses without throwing.
  const nlohmann::json reply = nlohmann::json::parse(ReplyText(bytes), nullptr, false);
  if (!reply.is_object() || !ErrIsZero(reply)) return std::nullopt;
  const auto value = reply.find("value");
  // No name at all must not match an account that has none.
  if (value == reply.end() || !value->is_string() || value->get_ref<const std::string&>().empty())
    return std::nullopt;
  return value->get<std::string>();
}

std::string BridgeFetchURL(std::string_view url) {
  const std::string lower = LowerCase(url);
  // The scheme test ignores letter case, but the URL is returned as given.
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(url);
  return "http://" + std::string(url);
}

std::string FetchURL(std::string_view url, const TFetchLimits& limits) {
  InitCurlOnce();
  TCurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("HTTP client cannot start");
  TCurlHeaders headers(curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache"),
                       &curl_slist_free_all);
  TFetchBuffer buffer{{}, limits.maxBytes};
  const std::string fetched = BridgeFetchURL(url);
  SetOptions(curl.get(), fetched, headers.get(), buffer, limits);
  const CURLcode result = curl_easy_perform(curl.get());
  // Checked before the result: AppendChunk's refusal also makes curl report a write error, and
  // this message names the limit instead.
  if (buffer.tooLarge)
    throw std::runtime_error("The reply of " + fetched + " exceeds " + std::to_string(limits.maxBytes) + " bytes");
  if (result != CURLE_OK) throw std::runtime_error("Fetching " + fetched + " failed: " + curl_easy_strerror(result));
  return std::move(buffer.body);
}

TLoginBridge::TLoginBridge(std::string bridgeUrl, std::string inParam, std::string urlParam, TFetchLimits limits)
    : bridgeUrl_(std::move(bridgeUrl)),
      inParam_(std::move(inParam)),
      urlParam_(std::move(urlParam)),
      limits_(limits) {}

std::string TLoginBridge::TicketURL(std::string_view ticket) const {
  return bridgeUrl_ + "?" + urlParam_ + "=" + URLEncode(ticket);
}

std::string TLoginBridge::Reply(const TStringList& queryFields) const {
  // A bridgeUrl_ holding "http" anywhere, in any case, is a URL; anything else is a file name.
  if (LowerCase(bridgeUrl_).find("http") != std::string::npos) {
    // Without both parameter names, or without a ticket, there is nothing to ask, and the empty
    // reply refuses.
    if (inParam_.empty() || urlParam_.empty()) return {};
    const std::string ticket = queryFields.Values(inParam_);
    if (ticket.empty()) return {};
    return FetchURL(TicketURL(ticket), limits_);
  }
  std::error_code ignored;
  // A missing or non-regular file is no login rather than an error; the error_code keeps
  // is_regular_file from throwing.
  if (!std::filesystem::is_regular_file(bridgeUrl_, ignored)) return {};
  return ReadFileLimited(bridgeUrl_, limits_.maxBytes);
}

std::optional<std::string> TLoginBridge::UserName(const TStringList& queryFields) const {
  // An empty bridge URL means the bridge is not set up.
  if (bridgeUrl_.empty()) return std::nullopt;
  try {
    return BridgeReplyUserName(Reply(queryFields));
  } catch (const std::exception&) {
    // A bridge that cannot answer is no login; the login page follows.
    return std::nullopt;
  }
}

}  // namespace vorlin
