// The login bridge: another web application vouches for its user. The
// request carries a value of that application (a ticket); the bridge asks
// the application's URL about it and gets back a JSON object
// {"err": 0, "value": "<user name>"} for a known user. Instead of a URL the
// bridge may name a local file that holds such a reply.
//
// The bridge never raises on a refusal: an answer without a user name is
// simply no login.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

class TStringList;

// The user name of a reply: bytes that are a JSON object (UTF-8, UTF-8 after
// a byte-order mark, or UTF-16LE after FF FE) whose integer member "err" is 0
// (or missing) and whose string member "value" is not empty. None for every
// other reply, fewer than 3 bytes included.
std::optional<std::string> BridgeReplyUserName(std::string_view bytes);

// The URL as fetched: "http://" put in front unless it begins with
// "http://" or "https://" (any letter case).
std::string BridgeFetchURL(std::string_view url);

struct TFetchLimits {
  long timeoutMs = 10000;
  size_t maxBytes = 1024 * 1024;
};

// The body of a plain GET of the URL (BridgeFetchURL), asked for fresh (no
// cache), with the user agent "ZMQPLUGIN". Redirects are followed to http
// and https URLs only. Throws std::runtime_error when the server cannot be
// reached, the fetch takes longer than the time-out or the body grows
// beyond the limit.
std::string FetchURL(std::string_view url, const TFetchLimits& limits = {});

class TLoginBridge {
 public:
  // bridgeUrl: a URL (it holds "http", any case) or a file name;
  // inParam: the request's query field that carries the ticket;
  // urlParam: the name under which the URL gets it.
  TLoginBridge(std::string bridgeUrl, std::string inParam, std::string urlParam,
               TFetchLimits limits = {});

  // The user name the bridge vouches for; none when the bridge is not set
  // up, the request carries no ticket, the fetch fails or the reply refuses.
  std::optional<std::string> UserName(const TStringList& queryFields) const;
  // The URL asked about this ticket: the ticket URL-encoded, so that it
  // arrives as one value.
  std::string TicketURL(std::string_view ticket) const;

 private:
  // The reply's bytes; empty when there is nothing to ask.
  std::string Reply(const TStringList& queryFields) const;

  std::string bridgeUrl_;
  std::string inParam_;
  std::string urlParam_;
  TFetchLimits limits_;
};

}  // namespace vorlin
