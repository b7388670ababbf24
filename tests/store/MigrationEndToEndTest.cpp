// The whole migration over real Jet files: generated legacy stores go through the built library
// (run by the host program) into new stores, which must then hold every message exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/store/StoreFixture.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"
#include "tools/jetwriter/Windows1252.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20261222;

void WriteStore(const fs::path& path, uint32_t messages, const std::string& password) {
  fs::create_directories(path.parent_path());
  jetwriter::LegacyStoreOptions options;
  options.messages = messages;
  options.seed = kSeed;
  options.password = password;
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path.string(), options, &error)) << error;
  fs::remove(path.string() + ".expected.jsonl");
}

// The new store's row for `message`, as the migration must write it: text columns as the UTF-8
// of the legacy text, the source as its Windows-1252 bytes, and an empty text or 0 for NULL.
std::vector<std::string> ExpectedValues(const jetwriter::GeneratedMessage& message) {
  const auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
  const auto number = [](const std::optional<int32_t>& value) {
    return std::to_string(value.value_or(0));
  };
  return {text(message.f_uidl),    text(message.f_subject),   text(message.f_from),
          text(message.f_to),      text(message.f_cc),        text(message.f_bcc),
          number(message.f_date),  number(message.f_size),    number(message.f_folderid),
          number(message.f_read),  number(message.f_attachmentcount),
          text(message.f_history), text(message.f_tag),       number(message.f_hasbody),
          number(message.f_deleted), jetwriter::Utf8ToWindows1252(text(message.f_mimetext))};
}

const std::vector<std::string> kExpectedTypes = {
    "text", "text", "text", "text", "text", "text", "integer", "integer",
    "integer", "integer", "integer", "text", "text", "integer", "integer", "blob"};

// Every row of the new store against the generated messages, in order; stops at the first
// difference so a fault shows as one readable failure.
void ExpectNewStoreHolds(const fs::path& newStore, const jetwriter::MessageGenerator& generator) {
  const std::vector<StoredRow> rows = ReadNewStore(newStore);
  ASSERT_EQ(rows.size(), generator.message_count());
  for (uint32_t index = 0; index < generator.message_count(); ++index) {
    const jetwriter::GeneratedMessage message = generator.Generate(index);
    const std::vector<std::string> expected = ExpectedValues(message);
    const StoredRow& row = rows[index];
    ASSERT_EQ(row.values.size(), expected.size() + 1);
    for (size_t column = 0; column < expected.size(); ++column) {
      const std::string& name = kNewStoreColumns[column + 1];
      ASSERT_EQ(row.types[column + 1], kExpectedTypes[column])
          << "message " << message.f_id << ", column " << name;
      ASSERT_EQ(row.values[column + 1], expected[column])
          << "message " << message.f_id << ", column " << name;
    }
  }
}

TEST(MigrationEndToEnd, MovesEveryMessageExactlyAndDeletesTheLegacyStore) {
  const uint32_t messages = MM_E2E_MESSAGES;
  Installation installation;
  WriteStore(installation.LegacyStore("acct"), messages, jetwriter::kLegacyStorePassword);

  EXPECT_EQ(installation.Convert("acct"), messages);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
  ExpectNewStoreHolds(installation.NewStore("acct"), jetwriter::MessageGenerator(kSeed, messages));

  // A second call finds nothing to do and adds nothing.
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_EQ(ReadNewStore(installation.NewStore("acct")).size(), messages);
}

TEST(MigrationEndToEnd, RerunOnTheSameLegacyStoreWritesNothingTwice) {
  // A legacy store that comes back (restored from a backup) after a complete migration: every
  // message is refused by its UIDL, non-ASCII ones included, and the legacy store goes again.
  const uint32_t messages = 300;
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  WriteStore(legacy, messages, jetwriter::kLegacyStorePassword);
  const fs::path backup = installation.Root() / "backup.003";
  fs::copy_file(legacy, backup);

  ASSERT_EQ(installation.Convert("acct"), messages);
  fs::copy_file(backup, legacy);
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_FALSE(fs::exists(legacy));
  ExpectNewStoreHolds(installation.NewStore("acct"), jetwriter::MessageGenerator(kSeed, messages));
}

struct PasswordCase {
  const char* name;
  std::string storePassword;  // what the legacy file is protected with; empty: nothing
  bool migrates;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class MigrationPassword : public testing::TestWithParam<PasswordCase> {};

TEST_P(MigrationPassword, OpensOnlyWithTheStorePassword) {
  const PasswordCase& c = GetParam();
  const uint32_t messages = 40;
  Installation installation;
  WriteStore(installation.LegacyStore("acct"), messages, c.storePassword);

  EXPECT_EQ(installation.Convert("acct"), c.migrates ? messages : 0);
  EXPECT_EQ(fs::exists(installation.LegacyStore("acct")), !c.migrates);
  // The new store is made from the template whether or not the legacy store opened.
  ASSERT_TRUE(fs::exists(installation.NewStore("acct")));
  EXPECT_EQ(ReadNewStore(installation.NewStore("acct")).size(), c.migrates ? messages : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationPassword,
    testing::Values(PasswordCase{"DefaultPassword", jetwriter::kLegacyStorePassword, true},
                    PasswordCase{"Unprotected", "", true},
                    PasswordCase{"OtherPassword", "other-password", false},
                    PasswordCase{"PasswordWithCaseChanged", "QB_STOREVAULTS_K71MW", false}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

TEST(MigrationEndToEnd, KeepsTheLegacyStoreWhenItsListingFails) {
  // A Jet file without t_emails: the listing fails, so nothing proves the migration complete.
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  fs::create_directories(legacy.parent_path());
  jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
  table.name = "t_other";
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(legacy.string(), table, options, &error);
  ASSERT_TRUE(writer) << error;
  const jetwriter::MessageGenerator generator(kSeed, 3);
  for (uint32_t index = 0; index < 3; ++index) {
    ASSERT_TRUE(writer->AppendRow(jetwriter::LegacyStoreRow(generator.Generate(index)), &error))
        << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;

  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_TRUE(fs::exists(legacy));
}

TEST(MigrationEndToEnd, AnEmptyLegacyTableIsACompleteMigration) {
  Installation installation;
  WriteStore(installation.LegacyStore("acct"), 0, jetwriter::kLegacyStorePassword);
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
}

}  // namespace
