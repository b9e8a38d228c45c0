// The server's adapter over the listener holder, and the server's service
// class that creates it.
#pragma once

#include <memory>
#include <string>

#include "server/host/SvcBase.h"

namespace vorlin {

class tMainServerHolderComponent;

class tLXRSoapServerAdapterObject : public tServerAdapterObject {
 public:
  // The holder is created by the first StartServer.
  explicit tLXRSoapServerAdapterObject(TAppService* service);
  // Stops the holder (when there is one) and frees it.
  ~tLXRSoapServerAdapterObject() override;

  // Closes every client connection of the listeners; a request in work
  // first gets its answer.
  void DisconnectAll() override;
  // The same; the number of connections that were open (0 when stopped).
  int DisconnectAllCounted() override;
  // While active: the application's options and model are built anew
  // beside those in use (the reload hook), and a request log that could not
  // be written is tried again at once.
  void ReloadServer() override;
  // Closes every listener (releasing the server options); true.
  bool PauseServer() override;
  // Opens the listeners again from freshly read options; IsActive.
  bool ContinueServer() override;
  // Creates the holder when needed and opens the listeners unless active;
  // IsActive. An error while opening a listener leaves as an exception.
  bool StartServer() override;
  // The steps of PauseServer; true.
  bool StopServer() override;
  // Nothing.
  void GetClientList(TStringList& list) override;
  // -1: clients are not counted.
  int ClientCount() const override;
  // The holder exists and one of its listeners is active.
  bool IsActive() const override;

  tMainServerHolderComponent* Holder() const { return holder_.get(); }

 private:
  void ReportServiceStatus() const;

  std::unique_ptr<tMainServerHolderComponent> holder_;
};

class TLXRSoap_Service : public TAppService {
 public:
  TServerAdapterClass AdapterClass() const override;
  // The server's status text (ServerStatusText).
  std::string StatusText() const override;
  std::string NotStartedText() const override;
};

// The server's status as the tray tip shows it, with N the display word
// ("LXR Soap" when it is empty): "N server nebyl správně inicializován"
// without adapter; "N server stojí" when not active; else "N server běží na
// portu P" (or "na portech P" for a comma list) for the plain ports and,
// after one CR when both exist, "N SSL server běží na portu S" likewise.
std::string ServerStatusText(const tLXRSoapServerAdapterObject* adapter);

// Adds to the server stopped hook the procedure that lets the next start
// read the model, the connections and the options again. Run once at start.
void AddReleaseCachesOnServerStop();

}  // namespace vorlin
