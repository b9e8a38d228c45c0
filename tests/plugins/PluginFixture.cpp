/*
 * Prepares each plug-in test. A private folder receives copies of the built plug-in, its templates
 * and the mail library, and the plug-in and mail library are registered into a registry file that
 * the environment variable points at. A fresh database from the shared server then gets the schema
 * script. Run creates the action by class id and executes it with a context from NewContext,
 * collecting the call status, outcome, result text and, on success, the result page. WithChanges
 * and Scalar help tests edit form fields and read single values.
 */
#include "tests/plugins/PluginFixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"

namespace vorlin::testing {

namespace fs = std::filesystem;

// A change is matched to fields by its name before '='. A bare name only removes fields, while
// name=value replaces them at the end: with {"a=1","b=2"}, the change {"a"} gives {"b=2"} and
// {"a=3"} gives {"b=2","a=3"}. Every field with that name is removed.
std::vector<std::string> WithChanges(std::vector<std::string> fields, const std::vector<std::string>& changes) {
  for (const std::string& change : changes) {
    std::string name = change.substr(0, change.find('='));
    std::erase_if(fields, [&](const std::string& f) { return f.substr(0, f.find('=')) == name; });
    if (change.find('=') != std::string::npos) fields.push_back(change);
  }
  return fields;
}

PluginFixture::PluginFixture(std::string library, std::vector<std::string> templates, std::string schema)
    : library_(std::move(library)), templates_(std::move(templates)), schema_(std::move(schema)) {}

void PluginFixture::SetUp() {
  fs::permissions(folder_.Path(), fs::perms::owner_all);
  std::string registry = folder_.File("com-registry.ini");
  // Set with overwrite before registering, so the registrations go to this test's file and not to
  // one left by another test.
  setenv("VORLIN_COM_REGISTRY", registry.c_str(), 1);
  fs::path built(library_);
  std::string copy = folder_.File(built.filename().string());
  fs::copy_file(built, copy);
  fs::permissions(copy, fs::perms::owner_all);
  // Templates are taken from the build directory beside the library, where the plug-in looks for
  // them relative to itself.
  for (const std::string& name : templates_) fs::copy_file(built.parent_path() / name, folder_.File(name));
  // The plug-in creates its mail component through the registry too.
  std::string mail = folder_.File(fs::path(VORLIN_MAIL_LIBRARY).filename().string());
  fs::copy_file(VORLIN_MAIL_LIBRARY, mail);
  for (const std::string& library : {copy, mail}) {
    // Fails the setup unless the registrar exited normally with status 0.
    int status = std::system((std::string(VORLIN_REGSVR_PATH) + " " + library + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "registration of " << library;
  }

  PostgresServer& server = PostgresServer::Shared();
  // A new database per test, so no rows survive from one test to the next.
  connectionString_ = server.ConnectionString(server.CreateDatabase());
  db_ = std::make_unique<TADOConnection>(connectionString_);
  db_->Execute(test::ReadFileText(std::string(VORLIN_SOURCE_DIR) + "/" + schema_));
}

void PluginFixture::TearDown() {
  // Closes the connection before unused libraries are freed and the registry variable is removed.
  db_.reset();
  FreeUnusedComLibraries();
  unsetenv("VORLIN_COM_REGISTRY");
}

ComPtr<TTestRequestContext> PluginFixture::NewContext() const {
  ComPtr<TTestRequestContext> context(new TTestRequestContext());
  context->connectionString = connectionString_;
  context->readOnlyConnectionString = connectionString_;
  context->catalog = "";
  context->requestFields.clear();
  context->optionsFields.clear();
  return context;
}

ComPtr<IVorlinAction> PluginFixture::CreateAction(const CLSID& clsid) const {
  return CreateComObject<IVorlinAction>(clsid);
}

TActionOutcome PluginFixture::Run(const CLSID& clsid, TTestRequestContext& context, const std::string& pid) const {
  ComPtr<IVorlinAction> action = CreateAction(clsid);
  // The first parameter carries pid; the other two are empty.
  Variant params(std::vector<Variant>{Variant(pid), Variant(""), Variant("")});
  Variant result;
  TActionOutcome done;
  done.status = action->Execute(&context, &params, &result, &done.outcome);
  done.text = result.AsText();
  // The result page is read only when both the call and the action succeeded.
  if (!Failed(done.status) && !Failed(done.outcome)) done.page = action->GetResultPage().AsText();
  return done;
}

std::vector<std::string> PluginFixture::MailOptions(const SmtpSink& sink, const std::string& from) {
  return {"EMAIL_Registrace_From=" + from, "EMAIL_Registrace_To=mzdy@example.com", "SMTPServer=127.0.0.1",
          "SMTPPort=" + std::to_string(sink.Port()), "SMTPAuthType=0", "SMTPPassword=tajne-heslo"};
}

std::string PluginFixture::Scalar(const std::string& sql) {
  std::unique_ptr<TDataSet> rows = db_->Open(sql);
  // An empty result gives an empty string; otherwise the first column of the first row is
  // returned.
  return rows->IsEmpty() ? std::string() : rows->Fields(0).AsString();
}

}  // namespace vorlin::testing
