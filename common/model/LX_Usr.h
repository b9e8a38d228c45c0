// The persisted form of the server options: one published property per key
// of the section "OPTIONS" of the options file, named exactly as the key.
// The server builds its working copy (TLX_WebServerOptions) from it; the
// administration program's settings pages edit it.
#pragma once

#include <string>

#include "common/model/ZMVisited.h"

namespace vorlin {

class TUserIniServerSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserIniServerSettings)

  std::string DEFAULTDOC;         // document appended to a request for "/"
  std::string DOCROOT;            // root folder of the static files
  std::string FILES;              // extensions served, comma or blank separated
  bool force_https = false;       // redirect plain requests to the HTTPS port
  std::string IPALLOW = "*";      // masks, or the name of a file of masks
  std::string IPDENY;             // the same forms
  bool LogRequests = false;
  std::string LogRequestsFolder;  // empty: the application folder
  std::string MorePorts;          // further plain ports, comma or blank separated
  int Port = 0;                   // 0: no main plain listener
  bool SOAP = true;
  std::string SSLCERT;
  std::string SSLKEY;
  int SSLPort = 0;                // 0: no HTTPS listener
  std::string SSLPSWD;            // key password: never shown or logged
  std::string SSLROOTCERT;
  // Connection limits, for clients that are slow or many; a value below 1
  // means the default (MaxConnPerIP: 0 means no limit).
  int HeaderTimeout = 20;       // seconds for a request's header to arrive
  bool KeepAlive = true;        // more than one request per connection
  int KeepAliveTimeout = 15;    // seconds a kept-alive connection may stay idle
  int MaxConnPerIP = 256;       // open connections per client address
  int MinBodyRate = 500;        // bytes per second a request body must come at
  int SendTimeout = 300;        // seconds for writing one answer
  // Requests in work on the database at once (the other module sets stay
  // for pages without database work), the requests that may wait in line
  // for the database or for a module set (0: none; more are answered 503
  // at once), and the longest wait in line in seconds (then 503). A
  // statement waits for another's lock at most half that long.
  int MaxDatabaseRequests = 24;
  int RequestQueueLength = 32;
  int RequestQueueWait = 30;
};

}  // namespace vorlin
