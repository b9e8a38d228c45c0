/*
 * Publishes every server option under the key of its own name in the OPTIONS section, so that
 * TUserIniServerSettings can be read from and written to the options file.
 */
#include "common/model/LX_Usr.h"

namespace vorlin {

using S = TUserIniServerSettings;

// Each .Default value equals the member's initializer in the header, so changing one means
// changing the other. String properties carry no Default here, and IPALLOW's "*" comes from its
// initializer alone.
VORLIN_PUBLISH(TUserIniServerSettings, tZMQVisited,
               Published<&S::DEFAULTDOC>("DEFAULTDOC"),
               Published<&S::DOCROOT>("DOCROOT"),
               Published<&S::FILES>("FILES"),
               Published<&S::force_https>("force_https").Default(false),
               Published<&S::IPALLOW>("IPALLOW"),
               Published<&S::IPDENY>("IPDENY"),
               Published<&S::LogRequests>("LogRequests").Default(false),
               Published<&S::LogRequestsFolder>("LogRequestsFolder"),
               Published<&S::MorePorts>("MorePorts"),
               Published<&S::Port>("Port").Default(0),
               Published<&S::SOAP>("SOAP").Default(true),
               Published<&S::SSLCERT>("SSLCERT"),
               Published<&S::SSLKEY>("SSLKEY"),
               Published<&S::SSLPort>("SSLPort").Default(0),
               Published<&S::SSLPSWD>("SSLPSWD"),
               Published<&S::SSLROOTCERT>("SSLROOTCERT"),
               Published<&S::HeaderTimeout>("HeaderTimeout").Default(20),
               Published<&S::KeepAlive>("KeepAlive").Default(true),
               Published<&S::KeepAliveTimeout>("KeepAliveTimeout").Default(15),
               Published<&S::MaxConnPerIP>("MaxConnPerIP").Default(256),
               Published<&S::MinBodyRate>("MinBodyRate").Default(500),
               Published<&S::SendTimeout>("SendTimeout").Default(300),
               Published<&S::MaxDatabaseRequests>("MaxDatabaseRequests").Default(24),
               Published<&S::RequestQueueLength>("RequestQueueLength").Default(32),
               Published<&S::RequestQueueWait>("RequestQueueWait").Default(30))

}  // namespace vorlin
