# Makes DATABASE anew from SQL_FILE with SQL_TOOL (vorlin_sql). Run as
#   cmake -DSQL_TOOL=... -DSQL_FILE=... -DDATABASE=... -P LoadSqlite.cmake
# The database is written beside its final name and renamed at the end, so a
# failed load leaves no half-filled file behind.
set(partial "${DATABASE}.partial")
file(REMOVE "${partial}")
execute_process(
  COMMAND "${SQL_TOOL}" --create --connection "Provider=SQLite;Data Source=${partial}"
  INPUT_FILE "${SQL_FILE}"
  OUTPUT_QUIET
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "loading ${SQL_FILE} failed: ${errors}")
endif()
file(RENAME "${partial}" "${DATABASE}")
