// TVorlinRegisteredContext as IVorlinRegisteredRequestContext: what an action
// plug-in reads of the request, the account, the options and the database.
#include <stdexcept>

#include "common/model/ObjModelConnection.h"
#include "common/model/ZMVisited.h"
#include "server/pages/AppCntx.h"

namespace vorlin {

namespace {

// A list of the context handed out without a copy; the context outlives the
// plug-in call that reads it.
class TStringListView final : public ComObject<IStrings> {
 public:
  // Keeps a reference rather than a copy, so a list that is refilled later, such as
  // AccountParameterList, also changes what an earlier view returns.
  explicit TStringListView(const TStringList& list) : list_(list) {}
  HRESULT Count(int32_t* count) override {
    // A null out pointer gives E_POINTER; it is never written.
    if (count == nullptr) return E_POINTER;
    *count = list_.Count();
    return S_OK;
  }
  HRESULT Item(int32_t index, Variant* item) override {
    if (item == nullptr) return E_POINTER;
    // An out-of-range index gives E_FAIL, and a failure while building the Variant is reported as
    // E_OUTOFMEMORY.
    if (index < 0 || index >= list_.Count()) return E_FAIL;
    try {
      *item = Variant(list_[index]);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  const TStringList& list_;
};

// A plug-in must never see an exception of the server: it gets a status.
template <class Body>
HRESULT Guarded(Body&& body) {
  // Any exception, including those Deliver throws for a null out pointer, becomes E_UNEXPECTED.
  try {
    body();
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Delivers a list; *result tells the plug-in whether one came.
template <class Fill>
HRESULT DeliverList(IStrings** list, HRESULT* result, Fill&& fill) {
  // Both outputs are set to failure and null before anything else, so a failing call still leaves
  // defined values behind.
  if (result) *result = E_UNEXPECTED;
  if (list) *list = nullptr;
  return Guarded([&] {
    // A null list or result pointer throws inside Guarded, so the call returns E_UNEXPECTED.
    if (list == nullptr || result == nullptr) throw std::invalid_argument("no place for the list");
    // Detach hands the view's reference to the caller.
    ComPtr<IStrings> view(new TStringListView(fill()));
    *list = view.Detach();
    *result = S_OK;
  });
}

// Writes the result, or throws on a null out pointer so that the enclosing Guarded returns
// E_UNEXPECTED.
template <class T>
void Deliver(T* out, T value) {
  if (out == nullptr) throw std::invalid_argument("no place for the result");
  *out = std::move(value);
}

void FillAccountParameters(const TUserAccount& account, TStringList& lines) {
  // Clearing first keeps repeated calls from piling up lines in the reused member list.
  lines.Clear();
  lines.Add("#AccountE_mail=" + account.AccountE_mail);
  lines.Add("#AccountName=" + account.AccountName);
  lines.Add("#Username=" + account.Username);
  lines.Add("#Password=" + account.Password);
  lines.Add("#CatalogName=" + account.CatalogName);
  lines.Add("#detApplicationRoleID=" + account.detApplicationRoleID);
  // An empty value is how an account keeps "no value" (bound as null).
  for (int i = 0; i < account.ParameterValues.Count(); ++i) {
    const TAccountParameter& param = account.ParameterValues[i];
    // For example, a parameter Region holding "CZ" gives "Region=CZ", while a parameter with an
    // empty value gives no line.
    if (!param.Value.empty()) lines.Add(param.Name + "=" + param.Value);
  }
}

}  // namespace

HRESULT TVorlinRegisteredContext::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Only IUnknown and IVorlinRegisteredRequestContext are answered; any other iid gets a null
  // object and E_NOINTERFACE.
  const bool known = iid == IUnknown::iid || iid == IVorlinRegisteredRequestContext::iid;
  *object = known ? static_cast<IVorlinRegisteredRequestContext*>(this) : nullptr;
  return known ? S_OK : E_NOINTERFACE;
}

HRESULT TVorlinRegisteredContext::ircCommandTimeout(int32_t* seconds) {
  return Guarded([&] {
    const std::shared_ptr<T_GlobalSettings>& settings = Model().GlobalSettings();
    // The read lock lives until the lambda returns, so the timeout is read under it.
    auto lock = settings->ReadLock();
    Deliver(seconds, static_cast<int32_t>(settings->UserConnection().CommandTimeout));
  });
}

HRESULT TVorlinRegisteredContext::ircConnectionString(int16_t readOnly, Variant* text) {
  return Guarded([&] {
    const std::shared_ptr<T_GlobalSettings>& settings = Model().GlobalSettings();
    auto lock = settings->ReadLock();
    const TConnectionManager& manager = settings->UserConnection();
    // A non-zero readOnly picks the read-only connection string; zero picks the read-write one.
    Deliver(text, Variant(readOnly != 0 ? manager.R_ConnectionString : manager.RW_ConnectionString));
  });
}

HRESULT TVorlinRegisteredContext::ircDefaultCatalog(Variant* catalog) {
  // With no account, the result is an empty catalog rather than a failure.
  return Guarded([&] { Deliver(catalog, Variant(Account ? Account->CatalogName : std::string())); });
}

HRESULT TVorlinRegisteredContext::ircGetAccountParams(IStrings** params, HRESULT* result) {
  return DeliverList(params, result, [&]() -> const TStringList& {
    // With no account, the exception gives E_UNEXPECTED and *params stays null.
    if (!Account) throw std::logic_error("No account is logged in");
    FillAccountParameters(*Account, AccountParameterList);
    return AccountParameterList;
  });
}

IStream* TVorlinRegisteredContext::ircGetFile(int32_t index) {
  const std::vector<TWebRequestFile>& files = Request.Files();
  // An out-of-range index returns null; otherwise the caller receives the detached stream over
  // that file's bytes.
  if (index < 0 || static_cast<size_t>(index) >= files.size()) return nullptr;
  ComPtr<IStream> stream(new TMemoryViewStream(files[static_cast<size_t>(index)].Bytes));
  return stream.Detach();
}

Variant TVorlinRegisteredContext::ircGetFileFieldName(int32_t index) {
  const std::vector<TWebRequestFile>& files = Request.Files();
  // An out-of-range index returns an empty Variant, as ircGetFileName does.
  if (index < 0 || static_cast<size_t>(index) >= files.size()) return {};
  return Variant(files[static_cast<size_t>(index)].FieldName);
}

Variant TVorlinRegisteredContext::ircGetFileName(int32_t index) {
  const std::vector<TWebRequestFile>& files = Request.Files();
  if (index < 0 || static_cast<size_t>(index) >= files.size()) return {};
  return Variant(files[static_cast<size_t>(index)].FileName);
}

int32_t TVorlinRegisteredContext::ircGetFilesCount() { return static_cast<int32_t>(Request.Files().size()); }

HRESULT TVorlinRegisteredContext::ircGetOptionsFields(IStrings** fields, HRESULT* result) {
  return DeliverList(fields, result, [&]() -> const TStringList& {
    // The member list is rebuilt on each call, so the view always shows the current options.
    OptionsFieldList.Clear();
    Visited_WriteToStrings(VorlinOptions(), OptionsFieldList, false);
    return OptionsFieldList;
  });
}

HRESULT TVorlinRegisteredContext::ircGetRequestFields(IStrings** fields, HRESULT* result) {
  // The request's own field list is handed out, with no copy into a member list.
  return DeliverList(fields, result, [&]() -> const TStringList& { return RequestFields(); });
}

HRESULT TVorlinRegisteredContext::ircRemoteAddr(Variant* address) {
  return Guarded([&] { Deliver(address, Variant(RequestRemoteAddr())); });
}

HRESULT TVorlinRegisteredContext::ircSessionID(Variant* session) {
  return Guarded([&] { Deliver(session, Variant(SessionID())); });
}

HRESULT TVorlinRegisteredContext::ircSessionIDHash(int32_t value, int32_t* code) {
  // Hashes the number the plug-in passes; the security-code picture hashes the day number in the
  // same way.
  return Guarded([&] { Deliver(code, static_cast<int32_t>(SessionIDHash(value))); });
}

}  // namespace vorlin
