// Stored procedure calls with input, input-output and output parameters.
#include "tests/db/DbTestBase.h"

namespace vorlin::testing {
namespace {

class StoredProcTest : public DbTest {};
VORLIN_DB_BACKENDS(StoredProcTest);

using D = TParameterDirection;

// The parameters are added before the backend check, so on SQLite the refusal comes from ExecProc,
// with a fixed message.
TEST_P(StoredProcTest, ProcedureFillsOutputAndInputOutputParameters) {
  TADOStoredProc proc(Conn());
  proc.ProcedureName = "make_order";
  proc.Parameters().Add("customer", TFieldType::ftString, D::pdInput, "Novák");
  proc.Parameters().Add("total", TFieldType::ftInteger, D::pdInputOutput, 100);
  proc.Parameters().Add("order_id", TFieldType::ftInteger, D::pdOutput);
  if (!IsPg()) {
    try {
      proc.ExecProc();
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "SQLite has no stored procedures");
    }
    return;
  }
  Conn().Execute(
      "CREATE PROCEDURE make_order(customer varchar, INOUT total integer, OUT order_id integer) "
      "LANGUAGE plpgsql AS $$ BEGIN total := total * 2; order_id := length(customer); END $$");
  proc.ExecProc();
  EXPECT_EQ(proc.Parameters().ParamByName("total").Value.AsInteger(), 200);
  EXPECT_EQ(proc.Parameters().ParamByName("order_id").Value.AsInteger(), 5);
}

TEST_P(StoredProcTest, FunctionReturnsItsValue) {
  if (!IsPg()) GTEST_SKIP() << "SQLite has no stored procedures";
  Conn().Execute("CREATE FUNCTION add_vat(price numeric, OUT gross numeric, OUT vat numeric) "
                 "LANGUAGE sql AS $$ SELECT price * 1.21, price * 0.21 $$");
  TADOStoredProc proc(Conn());
  proc.ProcedureName = "add_vat";
  // The price is passed as the text "100" for a BCD parameter; 100 * 1.21 gives 121 and 100 * 0.21
  // gives 21.
  proc.Parameters().Add("price", TFieldType::ftBCD, D::pdInput, "100");
  // The output parameters are added in the opposite order to the function's OUT list and still
  // receive the matching values, so they are matched by name.
  proc.Parameters().Add("vat", TFieldType::ftBCD, D::pdOutput);
  proc.Parameters().Add("gross", TFieldType::ftBCD, D::pdOutput);
  proc.ExecProc();
  EXPECT_DOUBLE_EQ(proc.Parameters().ParamByName("gross").Value.AsFloat(), 121);
  EXPECT_DOUBLE_EQ(proc.Parameters().ParamByName("vat").Value.AsFloat(), 21);

  proc.ProcedureName = "no_such_proc";
  EXPECT_THROW(proc.ExecProc(), EDatabaseError);
  // A name that carries further SQL must fail as a whole instead of running as part of the call.
  proc.ProcedureName = "add_vat(1); DROP TABLE x; --";
  EXPECT_THROW(proc.ExecProc(), EDatabaseError);
}

}  // namespace
}  // namespace vorlin::testing
