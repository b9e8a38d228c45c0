// The holder of all listeners of the server: the plain listener on Port, one
// per extra port, and the HTTPS listener. Created, started and stopped by the
// server adapter.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vorlin {

class TIdHTTPWebBrokerBridge;

class tMainServerHolderComponent {
 public:
  tMainServerHolderComponent();
  // Stops the server and frees every listener.
  ~tMainServerHolderComponent();

  // Builds the listeners from freshly read server options and activates them
  // (main, extra ports, HTTPS; port 0 is skipped). An activation error leaves
  // as an exception; listeners activated before it stay active.
  void StartServer();
  // Deactivates and frees every listener, releases the server options, runs
  // the server stopped hook, then waits 100 ms.
  void StopServer();
  // The main or the HTTPS listener exists and is active.
  bool IsActive() const;
  // Closes the client connections of every listener, those in work after
  // their answer; returns how many were open.
  int DisconnectAll();
  // Comma text of the ports of the main and extra listeners ("" without main).
  std::string GetPorts() const;
  // The HTTPS port, or "".
  std::string GetSSLPorts() const;

 private:
  struct TStaticFileSite;
  std::unique_ptr<TIdHTTPWebBrokerBridge> NewListener(int port);
  void FreeListeners();

  // What the listeners' hooks share during one run: the options, the
  // document root and the content types. Freed after the listeners.
  std::unique_ptr<TStaticFileSite> site_;
  std::unique_ptr<TIdHTTPWebBrokerBridge> MainListener;
  std::vector<std::unique_ptr<TIdHTTPWebBrokerBridge>> MorePortsListeners;
  std::unique_ptr<TIdHTTPWebBrokerBridge> SSLListener;
};

}  // namespace vorlin
