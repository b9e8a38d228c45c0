// The interfaces between the server and its action plug-ins. The server and
// every plug-in library are built against this header (and the platform/com
// headers it includes); a plug-in needs nothing else of the server.
//
// Binary form: see platform/com/ComBase.h. Every text crosses as a Variant
// holding UTF-8 text (Null and Empty read as ""); integers are 32-bit; the
// flag of ircConnectionString is 16-bit (0 false, anything else true); lists
// cross as IStrings of "Name=Value" items that the receiver copies and
// releases at once. "Plain" methods return their result directly, have no
// status and never throw.
#pragma once

#include <cstdint>

#include "platform/com/ComBase.h"
#include "platform/com/ComStream.h"
#include "platform/com/ComStrings.h"
#include "platform/com/Variant.h"

namespace vorlin {

// The message of an action whose database connection was lost while its
// work was being committed: the server and the plug-ins alike tell the user
// that it may have been done and to check before repeating it.
inline constexpr const char* kActionOutcomeUnknown =
    "Spojení s databází se přerušilo dříve, než databáze potvrdila dokončení akce, a není známo, zda byla "
    "provedena. Než ji zopakujete, zkontrolujte, zda se již neprovedla.";

// The running request, as a plug-in sees it. Status methods turn every
// exception in the server into a failure status.
class IVorlinRegisteredRequestContext : public IUnknown {
 public:
  static constexpr IID iid{0xB92CF036, 0x1896, 0x4EDF, {0xA6, 0x76, 0x31, 0xEC, 0x9E, 0xB0, 0x80, 0x02}};
  virtual HRESULT ircCommandTimeout(int32_t* seconds) = 0;                   // slot 3
  virtual HRESULT ircConnectionString(int16_t readOnly, Variant* text) = 0;  // 4
  virtual HRESULT ircDefaultCatalog(Variant* catalog) = 0;                   // 5
  // The lists: *result is S_OK when a list was delivered, else E_UNEXPECTED;
  // the caller owns the delivered reference.
  virtual HRESULT ircGetAccountParams(IStrings** params,
                                      HRESULT* result) = 0;  // 6
  // Plain: the uploaded file number index (from 0) as a stream over the
  // request's bytes, valid while the request lasts; the caller owns the
  // reference; null for an index out of range.
  virtual IStream* ircGetFile(int32_t index) = 0;          // 7
  virtual Variant ircGetFileFieldName(int32_t index) = 0;  // 8, plain
  virtual Variant ircGetFileName(int32_t index) = 0;       // 9, plain
  virtual int32_t ircGetFilesCount() = 0;                  // 10, plain
  virtual HRESULT ircGetOptionsFields(IStrings** fields,
                                      HRESULT* result) = 0;  // 11
  virtual HRESULT ircGetRequestFields(IStrings** fields,
                                      HRESULT* result) = 0;            // 12
  virtual HRESULT ircRemoteAddr(Variant* address) = 0;                 // 13
  virtual HRESULT ircSessionID(Variant* session) = 0;                  // 14
  virtual HRESULT ircSessionIDHash(int32_t value, int32_t* code) = 0;  // 15

 protected:
  ~IVorlinRegisteredRequestContext() = default;
};

// An action carried out by a plug-in.
class IVorlinAction : public IUnknown {
 public:
  static constexpr IID iid{0x771F0B97, 0x4E2F, 0x4368, {0xB7, 0x2B, 0x4E, 0x54, 0x12, 0x29, 0x0A, 0x1B}};
  // params: a Variant array of three texts (PID, PID2, FID). *resultValue
  // receives the result (text, integer or Null), *outcome the action's
  // outcome (negative: failed). The return value is the call's own status.
  virtual HRESULT Execute(IVorlinRegisteredRequestContext* context, const Variant* params, Variant* resultValue,
                          HRESULT* outcome) = 0;  // slot 3
  // Plain: the plug-in's own result page, or Null for none.
  virtual Variant GetResultPage() = 0;  // slot 4

 protected:
  ~IVorlinAction() = default;
};

}  // namespace vorlin
