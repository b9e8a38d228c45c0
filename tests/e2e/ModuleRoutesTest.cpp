// Requests through real sockets, the listener, the bridge and the hosted web
// modules together.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/host/LX_WebModule.h"
#include "tests/support/Certs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Ports.h"
#include "tests/support/TestSite.h"

namespace vorlin::testing {
namespace {

// A SOAP 1.1 envelope calling GetPortTypeList with no arguments; the answer must list IWSDLPublish
// as a port type.
const char kSoapCall[] =
    "<?xml version=\"1.0\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<GetPortTypeList xmlns=\"http://tempuri.org/\"/></soap:Body></soap:Envelope>";

// A module of the paths "/hold*": it holds every request of "/hold" until the
// test lets it go, so that the test can fill the handler's pool, and answers
// "/hold-slow" after a while, as a heavy page does.
struct HoldGate {
  // Guards entered and open. changed wakes both the test, which waits for entered, and the held
  // actions, which wait for open.
  std::mutex lock;
  std::condition_variable changed;
  int entered = 0;
  bool open = false;
};
// A function-local static, so every module instance on every connection thread shares one gate.
// The pool test resets it before use.
HoldGate& Gate() {
  static HoldGate gate;
  return gate;
}

class THoldingModule : public TWebModule {
 public:
  // waHold counts itself in and notifies the test before it blocks until open is set. waSlow holds
  // its set for about 100 ms.
  THoldingModule() {
    AddAction("waHold", "/hold", TMethodType::mtAny, [](TWebRequest&, TWebResponse& response, bool&) {
      HoldGate& g = Gate();
      std::unique_lock lock(g.lock);
      ++g.entered;
      g.changed.notify_all();
      g.changed.wait(lock, [&] { return g.open; });
      response.SetContent("released");
    });
    AddAction("waSlow", "/hold-slow", TMethodType::mtAny, [](TWebRequest&, TWebResponse& response, bool&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      response.SetContent("slow");
    });
  }
};

// Sets how long a request waits for a module set while the test runs.
class SetWaitScope {
 public:
  // Saves the current set wait and sets a new one; the destructor puts the saved value back when
  // the test ends.
  explicit SetWaitScope(std::chrono::milliseconds wait) : saved_(WebRequestHandler().SetWait()) {
    WebRequestHandler().SetSetWait(wait);
  }
  ~SetWaitScope() { WebRequestHandler().SetSetWait(saved_); }
  SetWaitScope(const SetWaitScope&) = delete;
  SetWaitScope& operator=(const SetWaitScope&) = delete;

 private:
  std::chrono::milliseconds saved_;
};

// Registered before any module set exists, as the server does at start-up.
const bool kRegistered = [] {
  // "/hold*" covers both "/hold" and "/hold-slow". The namespace-scope initializer runs before any
  // test starts a site.
  RegisterWebModuleClass(WebModuleClassOf<THoldingModule>("THoldingModule"), "/hold*");
  return true;
}();

std::string SoapAddress(const std::string& wsdl) {
  pugi::xml_document doc;
  if (!doc.load_string(wsdl.c_str())) return "<unparsable>";
  auto node = doc.select_node("//*[local-name()='address']");
  return node ? node.node().attribute("location").value() : "<none>";
}

TEST(ModuleRoutes, SoapOnAnswersInfoWsdlAndSoap) {
  TestSite site;
  // An empty DEFAULTDOC lets "/" reach the module's info page instead of a document.
  site.Start({{"SOAP", "1"}, {"DEFAULTDOC", ""}});
  HttpClient client = site.Client();

  HttpAnswer info = client.Get("/");
  EXPECT_EQ(info.status, 200);
  EXPECT_NE(info.body.find("IWSDLPublish"), std::string::npos);

  HttpAnswer wsdl = client.Get("/wsdl/IWSDLPublish");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.Header("Content-Type").find("text/xml"), std::string::npos);
  // rfind with position 0 is a prefix test: the SOAP address must start with this site's port
  // followed by "/soap".
  EXPECT_EQ(SoapAddress(wsdl.body).rfind("http://127.0.0.1:" + std::to_string(site.Port()) + "/soap", 0), 0u)
      << SoapAddress(wsdl.body);

  HttpAnswer call = client.Request("POST", "/soap/IWSDLPublish", {"Content-Type: text/xml; charset=utf-8"}, kSoapCall);
  EXPECT_EQ(call.status, 200);
  EXPECT_NE(call.body.find("<PortType>IWSDLPublish</PortType>"), std::string::npos) << call.body;

  // Text that is not XML is answered with status 500 and a SOAP fault.
  HttpAnswer fault = client.Request("POST", "/soap/IWSDLPublish", {"Content-Type: text/xml"}, "<not-xml");
  EXPECT_EQ(fault.status, 500);
  EXPECT_NE(fault.body.find("Fault"), std::string::npos);
}

TEST(ModuleRoutes, SoapOffLeavesUnknownPathsToNoModule) {
  TestSite site;
  // With SOAP off, no module serves these paths and there is no default document, so each of them
  // gets a 404.
  site.Start({{"SOAP", "0"}, {"DEFAULTDOC", ""}});
  for (const char* path : {"/", "/wsdl/IWSDLPublish", "/soap/IWSDLPublish", "/elsewhere"})
    EXPECT_EQ(site.Client().Get(path).status, 404) << path;
}

TEST(ModuleRoutes, SecureWsdlLocationsWhenSslPortIsSet) {
  TestSite site;
  TestCertificate cert = MakeTestCertificate(site.Folder().Path());
  int sslPort = FreeLoopbackPort();
  site.Start({{"SOAP", "1"},
              {"SSLPort", std::to_string(sslPort)},
              {"SSLCERT", cert.certFile},
              {"SSLKEY", cert.keyFile},
              {"SSLPSWD", cert.password}});
  // Fetched over TLS on the SSL port, so the SOAP location in the WSDL must use https.
  HttpAnswer wsdl = HttpClient(sslPort, /*tls=*/true).Get("/wsdl/IWSDLPublish");
  ASSERT_EQ(wsdl.status, 200);
  EXPECT_EQ(SoapAddress(wsdl.body).rfind("https://", 0), 0u) << SoapAddress(wsdl.body);
}

TEST(ModuleRoutes, PoolRefusesThe33rdRequestInWorkAfterTheWaitAndReusesSets) {
  ASSERT_TRUE(kRegistered);
  TestSite site;
  site.Start({{"SOAP", "0"}});
  // Keeps the refused request waiting about 300 ms for a set instead of the normal wait.
  SetWaitScope shortWait(std::chrono::milliseconds(300));
  {
    std::lock_guard lock(Gate().lock);
    Gate().entered = 0;
    Gate().open = false;
  }
  std::vector<std::unique_ptr<HttpConnection>> held;
  // One held request per set occupies the whole pool. The test then waits up to 20 s until every
  // one of them has entered the action.
  for (int i = 0; i < TWebRequestHandler::kMaxActiveSets; ++i) {
    held.push_back(std::make_unique<HttpConnection>(site.Port()));
    ASSERT_TRUE(held.back()->Send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  {
    std::unique_lock lock(Gate().lock);
    ASSERT_TRUE(Gate().changed.wait_for(lock, std::chrono::seconds(20),
                                        [] { return Gate().entered == TWebRequestHandler::kMaxActiveSets; }));
  }

  // This request finds no free set, waits the short time and gets 503 with a Retry-After of 5.
  HttpAnswer refused = site.Client().Get("/hold");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.Header("Retry-After"), "5");
  EXPECT_NE(refused.body.find("Maximum number of concurrent connections exceeded.  Please try again later"),
            std::string::npos)
      << refused.body;

  {
    // open is set under the lock before notify_all, so no held action can miss the wake-up.
    std::lock_guard lock(Gate().lock);
    Gate().open = true;
  }
  Gate().changed.notify_all();
  for (auto& c : held) {
    HttpAnswer a = c->ReadAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "released");
  }
  // A later request succeeds by reusing a set, and the pool never keeps more idle sets than its
  // maximum.
  EXPECT_EQ(site.Client().Get("/hold").status, 200);
  EXPECT_LE(WebRequestHandler().InactiveSetCount(), TWebRequestHandler::kMaxActiveSets);
  // The answer reaches the client before the worker hands its set back.
  EXPECT_TRUE(vorlin::test::WaitUntil([] { return WebRequestHandler().ActiveSetCount() == 0; }))
      << WebRequestHandler().ActiveSetCount();
}

// More clients than module sets: the requests beyond the sets wait for one
// instead of being refused.
TEST(ModuleRoutes, SixtyFourConcurrentRequestsOfASlowPathAllSucceed) {
  ASSERT_TRUE(kRegistered);
  TestSite site;
  site.Start({{"SOAP", "0"}});
  // Twice as many clients as sets. Each set is busy for about 100 ms, so the waiting requests get
  // a set within the unchanged wait and all of them succeed.
  constexpr int kClients = 2 * TWebRequestHandler::kMaxActiveSets;
  std::vector<std::unique_ptr<HttpConnection>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<HttpConnection>(site.Port()));
    ASSERT_TRUE(clients.back()->Send("GET /hold-slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  int succeeded = 0;
  for (auto& c : clients) {
    HttpAnswer a = c->ReadAnswer();
    EXPECT_EQ(a.status, 200) << a.body;
    succeeded += a.status == 200 && a.body == "slow";
  }
  EXPECT_EQ(succeeded, kClients);
  EXPECT_LE(WebRequestHandler().InactiveSetCount(), TWebRequestHandler::kMaxActiveSets);
}

}  // namespace
}  // namespace vorlin::testing
