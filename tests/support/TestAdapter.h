// An adapter whose state and clients a test sets, and which counts the
// commands it was given, for hosts tested without a real server.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/host/SvcBase.h"

namespace vorlin::test {

class TTestAdapter : public tServerAdapterObject {
 public:
  explicit TTestAdapter(TAppService* service = nullptr) : tServerAdapterObject(service) {}

  void DisconnectAll() override { ++disconnects; }
  int DisconnectAllCounted() override {
    DisconnectAll();
    return closed;
  }
  bool PauseServer() override { return StopServer(); }
  bool ContinueServer() override { return StartServer(); }
  bool StartServer() override {
    ++starts;
    if (!startError.empty()) throw std::runtime_error(startError);
    active = true;
    return true;
  }
  bool StopServer() override {
    ++stops;
    active = false;
    if (onStop) onStop();
    return true;
  }
  void GetClientList(TStringList& list) override {
    for (const std::string& c : clients) list.Add(c);
  }
  int ClientCount() const override { return count; }
  bool IsActive() const override { return active; }

  bool active = false;
  int count = -1;  // not counted
  std::vector<std::string> clients;
  std::string startError;  // StartServer raises it when not empty
  std::function<void()> onStop;  // told of every stop, also from the owner's destructor
  int starts = 0;
  int stops = 0;
  int disconnects = 0;
  int closed = -1;  // what a counted disconnect reports
};

}  // namespace vorlin::test
