// A plug-in library as the server meets it: copied with its templates into a
// folder of its own, registered there with the real registration tool into a
// registry file of the test's own, and created by class identifier; and a
// fresh database of the test PostgreSQL server with the plug-in's schema.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComActivation.h"
#include "platform/db/Connection.h"
#include "plugins/contract/IActionsBase.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestRequestContext.h"

namespace vorlin::testing {

// What Execute delivered.
struct TActionOutcome {
  HRESULT status = S_OK;
  HRESULT outcome = S_OK;
  std::string text;
  std::string page;  // GetResultPage's text after a success
};

// The request fields with each change applied: "name=value" replaces the
// field of that name (or adds it), a bare "name" removes it.
std::vector<std::string> WithChanges(std::vector<std::string> fields, const std::vector<std::string>& changes);

class PluginFixture : public ::testing::Test {
 public:
  // Options that send mail to the sink, from the address given.
  static std::vector<std::string> MailOptions(const SmtpSink& sink, const std::string& from = "web@example.com");

 protected:
  // library: the built plug-in; templates: the file names beside it; schema:
  // the plug-in's script, relative to the source root.
  PluginFixture(std::string library, std::vector<std::string> templates, std::string schema);
  void SetUp() override;
  void TearDown() override;

  // The folder the plug-in was copied to (with "/").
  std::string PluginDir() const { return folder_.Path() + "/"; }
  TADOConnection& Db() { return *db_; }
  // A context whose connection string names the test's database.
  ComPtr<TTestRequestContext> NewContext() const;
  ComPtr<IVorlinAction> CreateAction(const CLSID& clsid) const;
  // Execute as the server calls it (a fresh action each time), then
  // GetResultPage when it succeeded.
  TActionOutcome Run(const CLSID& clsid, TTestRequestContext& context, const std::string& pid = "") const;
  // The first column of the first row of a query, as text ("" for none).
  std::string Scalar(const std::string& sql);

 private:
  std::string library_;
  std::vector<std::string> templates_;
  std::string schema_;
  TempDir folder_;
  std::string connectionString_;
  std::unique_ptr<TADOConnection> db_;
};

}  // namespace vorlin::testing
