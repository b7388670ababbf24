/*
 * Builds the legacy stores that package tests migrate and reads back the UIDLs of the result. The
 * writer and ExpectedUidls spell UIDLs by the same rule, prefix, dash and row number, so a test
 * can compare the expected list with what UidlsOf reads and notice lost, doubled or foreign
 * messages.
 */
#include "tests/package/AccountFolders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace package_tests {

void WriteAccountStore(const std::filesystem::path& path, uint32_t count, const std::string& prefix,
                       const std::string& password) {
  std::filesystem::create_directories(path.parent_path());
  jetwriter::WriterOptions options;
  options.password = password;
  std::string error;
  auto writer =
      jetwriter::JetWriter::Create(path.string(), jetwriter::LegacyStoreTable(), options, &error);
  // A failed ASSERT returns from this function only; the calling test runs on unless it checks for
  // the failure.
  ASSERT_TRUE(writer) << error;
  const jetwriter::MessageGenerator generator(count + 1, count);
  for (uint32_t i = 0; i < count; ++i) {
    jetwriter::GeneratedMessage message = generator.Generate(i);
    message.f_uidl = prefix + "-" + std::to_string(i);
    ASSERT_TRUE(writer->AppendRow(jetwriter::LegacyStoreRow(message), &error)) << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
}

std::vector<std::string> ExpectedUidls(const std::string& prefix, uint32_t count) {
  std::vector<std::string> uidls;
  for (uint32_t i = 0; i < count; ++i) uidls.push_back(prefix + "-" + std::to_string(i));
  // Text order, not number order: with 12 messages "p-10" and "p-11" come before "p-2".
  std::sort(uidls.begin(), uidls.end());
  return uidls;
}

std::vector<std::string> UidlsOf(const std::filesystem::path& path) {
  std::vector<std::string> uidls;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT f_uidl FROM t_emails ORDER BY f_uidl", -1, &statement,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        // A NULL stays in the list as a visible mismatch; building a string from a null pointer
        // would be undefined.
        uidls.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<NULL>");
      }
    }
    // Finalized before the close, which SQLite refuses while a statement is open; a null statement
    // is a no-op.
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return uidls;
}

}  // namespace package_tests
