# Makes DATABASE anew from SQL_FILE with SQL_TOOL (vorlin_sql). Run as
#   cmake -DSQL_TOOL=... -DSQL_FILE=... -DDATABASE=... -P LoadSqlite.cmake
# The text is loaded up to its PostgreSQL part (the line "-- PostgreSQL only
# from here on", which vorlin_demo_data writes). The database is written
# beside its final name and renamed at the end, so a failed load leaves no
# half-filled file behind.
set(partial "${DATABASE}.partial")
set(input "${DATABASE}.sql")
file(REMOVE "${partial}")
file(READ "${SQL_FILE}" text)
string(FIND "${text}" "\n-- PostgreSQL only from here on" cut)
if(NOT cut EQUAL -1)
  string(SUBSTRING "${text}" 0 ${cut} text)
endif()
file(WRITE "${input}" "${text}\n")
execute_process(
  COMMAND "${SQL_TOOL}" --create --connection "Provider=SQLite;Data Source=${partial}"
  INPUT_FILE "${input}"
  OUTPUT_QUIET
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
file(REMOVE "${input}")
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "loading ${SQL_FILE} failed: ${errors}")
endif()
file(RENAME "${partial}" "${DATABASE}")
