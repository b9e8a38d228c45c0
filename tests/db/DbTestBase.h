// The fixture of the data-access tests: every case runs on SQLite (files in
// a temporary folder) and on PostgreSQL (a fresh database on the program's
// server).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

class DbTest : public ::testing::TestWithParam<TDbProvider> {
 protected:
  void SetUp() override {
    if (IsPg()) {
      PostgresServer& server = PostgresServer::Shared();
      catalog_ = server.CreateDatabase();
      connectionString_ = server.ConnectionString();
      conn_ = std::make_unique<TADOConnection>(connectionString_, catalog_);
    } else {
      catalog_ = "main_db";
      connectionString_ = "Provider=SQLite;Data Source=" + dir_.Path();
      // The test's database is made here; later connections open it as it is.
      conn_ = std::make_unique<TADOConnection>(connectionString_ + ";Create=1", catalog_);
    }
  }

  bool IsPg() const { return GetParam() == TDbProvider::PostgreSQL; }
  TADOConnection& Conn() { return *conn_; }
  std::unique_ptr<TADOConnection> OpenAnother(bool readOnly = false, int timeout = 0) {
    return std::make_unique<TADOConnection>(connectionString_, catalog_, timeout, readOnly);
  }
  // The single value of a one-row select.
  TDbValue Scalar(const std::string& sql) {
    auto ds = conn_->Open(sql);
    EXPECT_EQ(ds->RecordCount(), 1) << sql;
    return ds->Fields(0).Value();
  }

  TempDir dir_;
  std::string connectionString_;
  std::string catalog_;
  std::unique_ptr<TADOConnection> conn_;
};

inline std::string ProviderName(const ::testing::TestParamInfo<TDbProvider>& info) {
  return info.param == TDbProvider::SQLite ? "SQLite" : "PostgreSQL";
}

#define VORLIN_DB_BACKENDS(Suite)                                                                              \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL), \
                           ProviderName)

}  // namespace vorlin::testing
