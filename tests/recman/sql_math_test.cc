// The programs answer SQLite's math calls with libm loaded on demand; the
// SQL math functions must still give libm's results.
#include <sqlite3.h>

#include <string>

#include "gtest/gtest.h"

namespace {

// Runs one expression as a single-column SELECT and reads the first row's value as a double, so
// integer results such as pow(2, 10) come back as 1024.0. A failed prepare or a missing row is
// recorded as a nonfatal failure that names the expression, and the statement is finalized before
// the value is returned.
double sql_value(sqlite3* db, const std::string& expression) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "SELECT " + expression;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << expression << ": " << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << expression;
  const double value = sqlite3_column_double(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

TEST(SqlMath, FunctionsGiveLibmResults) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* probe = nullptr;
  // The probe fails at prepare time when acos is not a known function. The probe is finalized on
  // both paths, since finalizing a null statement does nothing.
  const bool has_math = sqlite3_prepare_v2(db, "SELECT acos(0)", -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  if (!has_math) {
    sqlite3_close(db);
    GTEST_SKIP() << "this SQLite is built without its math functions";
  }
  const struct {
    const char* expression;
    double expected;
  } cases[] = {
      {"acos(0.5)", 1.0471975511965979},
      {"asin(0.5)", 0.52359877559829893},
      {"atan(1)", 0.78539816339744828},
      {"atan2(1, -1)", 2.3561944901923448},
      {"acosh(2)", 1.3169578969248166},
      {"asinh(1)", 0.88137358701954305},
      {"atanh(0.5)", 0.54930614433405489},
      {"cos(1)", 0.54030230586813977},
      {"sin(1)", 0.8414709848078965},
      {"tan(1)", 1.5574077246549023},
      {"cosh(1)", 1.5430806348152437},
      {"sinh(1)", 1.1752011936438014},
      {"tanh(1)", 0.76159415595576485},
      {"exp(1)", 2.7182818284590451},
      {"ln(10)", 2.3025850929940459},
      {"log10(1000)", 3},
      {"log2(1024)", 10},
      {"sqrt(2)", 1.4142135623730951},
      {"pow(2, 10)", 1024},
      {"mod(7.5, 2)", 1.5},
      {"trunc(-2.7)", -2},
      {"ceil(1.2)", 2},
      {"floor(-1.2)", -2},
      {"pi()", 3.1415926535897931},
  };
  // EXPECT_DOUBLE_EQ accepts results within four units in the last place, so each value must match
  // libm's almost exactly. A mismatch names its expression, and the loop goes on to the remaining
  // cases.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(sql_value(db, c.expression), c.expected) << c.expression;
  sqlite3_close(db);
}

}  // namespace
