// The outcome record's text, and its reading back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "migration/OutcomeRecord.h"
#include "tests/common/TempFolder.h"

namespace {

AccountOutcome SampleOutcome() {
  AccountOutcome outcome;
  outcome.account = "alice";
  outcome.libraryVersion = "1.0.0";
  outcome.startedUnixSeconds = 1798195045;  // 2026-12-25T10:37:25Z
  outcome.seconds = 1.2344;
  outcome.finished = true;
  outcome.legacyStore = AccountOutcome::LegacyStore::kSetAside;
  outcome.setAsideAs = "mail.003.set-aside";
  outcome.listed = 120;
  outcome.counted = 121;
  outcome.distinct = 118;
  outcome.held = 18;
  outcome.written = 99;
  outcome.unreadable = 3;
  outcome.problem = {OutcomeReason::kLegacyDamaged, "3 rows cannot be read exactly", 37, ""};
  outcome.unreadableRows = {{7, true, "f_date", "not a whole number"},
                            {0, false, "f_id", "page 37"}};
  return outcome;
}

TEST(OutcomeRecord, IsOneObjectWithItsMembersInOrder) {
  EXPECT_EQ(FormatOutcomeRecord(SampleOutcome()),
            "{\"format\":1,\"library\":\"1.0.0\",\"account\":\"alice\","
            "\"started\":\"2026-12-25T10:37:25Z\",\"seconds\":1.234,\"finished\":true,"
            "\"legacy_store\":\"set-aside\",\"set_aside_as\":\"mail.003.set-aside\","
            "\"listed\":120,\"counted\":121,\"distinct\":118,\"held\":18,\"written\":99,"
            "\"unreadable\":3,\"reason\":\"legacy-damaged\",\"retryable\":false,"
            "\"detail\":\"3 rows cannot be read exactly\",\"page\":37,"
            "\"unreadable_rows\":[{\"id\":7,\"column\":\"f_date\",\"why\":\"not a whole number\"},"
            "{\"id\":null,\"column\":\"f_id\",\"why\":\"page 37\"}],\"unreadable_rows_cut\":true}");
}

// Texts become UTF-8 JSON strings: UTF-8 stays, other bytes are read in the
// ANSI code page (Windows-1252 in these builds), quotes, backslashes and
// controls are escaped.
TEST(OutcomeRecord, WritesEveryTextAsAValidUtf8String) {
  struct Case {
    const char* label;
    std::string text;
    std::string json;   // as it stands in the record
    std::string read;   // as it reads back
    bool ansi = false;  // the bytes are read as Windows-1252
  };
  const std::vector<Case> cases = {
      {"plain", "bob", "\"bob\"", "bob"},
      {"UTF-8", "j\xc3\xb6rg \xe6\xbc\xa2", "\"j\xc3\xb6rg \xe6\xbc\xa2\"",
       "j\xc3\xb6rg \xe6\xbc\xa2"},
      {"ANSI", "j\xf6rg \x80", "\"j\xc3\xb6rg \xe2\x82\xac\"", "j\xc3\xb6rg \xe2\x82\xac", true},
      {"mixed", "\xc3\xb6\xf6", "\"\xc3\xb6\xc3\xb6\"", "\xc3\xb6\xc3\xb6", true},
      {"surrogate bytes", "\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xe2\x82\xac\"",
       "\xc3\xad\xc2\xa0\xe2\x82\xac", true},
      {"escapes", "a\"b\\c\n\t\x01", "\"a\\\"b\\\\c\\n\\t\\u0001\"", "a\"b\\c\n\t\x01"},
      {"NUL", std::string("a\0b", 3), "\"a\\u0000b\"", std::string("a\0b", 3)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.ansi && MAILMIGRATE_ANSI_CODEPAGE != 1252) continue;
    AccountOutcome outcome;
    outcome.problem.detail = c.text;
    const std::string record = FormatOutcomeRecord(outcome);
    EXPECT_NE(record.find("\"detail\":" + c.json + ","), std::string::npos) << record;
    ASSERT_TRUE(WriteOutcomeRecord(folder.Directory(), outcome));
    AccountOutcome read;
    ASSERT_TRUE(ReadOutcomeRecord(folder.File(kOutcomeRecordName), read));
    EXPECT_EQ(read.problem.detail, c.read);
  }
}

TEST(OutcomeRecord, ReadsBackWhatWasWritten) {
  TempFolder folder;
  const AccountOutcome written = SampleOutcome();
  ASSERT_TRUE(WriteOutcomeRecord(folder.Directory(), written));
  AccountOutcome read;
  ASSERT_TRUE(ReadOutcomeRecord(folder.File(kOutcomeRecordName), read));
  EXPECT_EQ(FormatOutcomeRecord(read), FormatOutcomeRecord(written));
  EXPECT_EQ(read.startedUnixSeconds, written.startedUnixSeconds);
  ASSERT_EQ(read.unreadableRows.size(), 2u);
  EXPECT_FALSE(read.unreadableRows[1].idKnown);
  for (const OutcomeReason reason : {OutcomeReason::kNone, OutcomeReason::kRowCountDisagrees,
                                     OutcomeReason::kLegacyNotDeleted}) {
    AccountOutcome outcome;
    outcome.problem.reason = reason;
    outcome.startedUnixSeconds = -86401;  // before 1970
    ASSERT_TRUE(WriteOutcomeRecord(folder.Directory(), outcome));
    ASSERT_TRUE(ReadOutcomeRecord(folder.File(kOutcomeRecordName), read));
    EXPECT_EQ(read.problem.reason, reason);
    EXPECT_EQ(read.startedUnixSeconds, -86401);
  }
}

// The reader takes exactly the format: members it does not know are passed
// over, anything else that is not the format is refused.
TEST(OutcomeRecord, ReadsOnlyRecords) {
  const std::string base = "{\"format\":1,\"account\":\"a\",\"reason\":\"legacy-held\"";
  struct Case {
    const char* label;
    std::string text;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"minimal", base + "}", true},
      {"unknown members", base + ",\"later\":{\"x\":[1,-2.5e3,null,\"s\"]}}\n", true},
      {"missing format", "{\"account\":\"a\"}", false},
      {"another format", "{\"format\":2}", false},
      {"cut short", base, false},
      {"trailing bytes", base + "}x", false},
      {"unknown reason", "{\"format\":1,\"reason\":\"tired\"}", false},
      {"wrong type", "{\"format\":1,\"listed\":\"7\"}", false},
      {"not UTF-8", "{\"format\":1,\"account\":\"\xf6\"}", false},
      {"lone surrogate", "{\"format\":1,\"account\":\"\\udc00\"}", false},
      {"raw control", "{\"format\":1,\"account\":\"a\tb\"}", false},
      {"bad time", "{\"format\":1,\"started\":\"2026-13-01T00:00:00Z\"}", false},
      {"empty", "", false},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(folder.File("record.json"), c.text);
    AccountOutcome read;
    EXPECT_EQ(ReadOutcomeRecord(folder.File("record.json"), read), c.reads);
    if (c.reads) {
      EXPECT_EQ(read.account, "a");
      EXPECT_EQ(read.problem.reason, OutcomeReason::kLegacyHeld);
      EXPECT_EQ(read.counted, -1);  // not in the record: the default
    }
  }
  AccountOutcome read;
  EXPECT_FALSE(ReadOutcomeRecord(folder.File("missing.json"), read));
}

TEST(OutcomeReasons, AreRetryableOnlyWhenTheCausePassesByItself) {
  for (int n = 0; n <= static_cast<int>(OutcomeReason::kLegacyNotDeleted); ++n) {
    const auto reason = static_cast<OutcomeReason>(n);
    const std::string code = OutcomeReasonCode(reason);
    SCOPED_TRACE(code);
    const bool retryable = code == "legacy-held" || code == "new-store-locked" ||
                           code == "out-of-memory" || code == "new-store-io-error" ||
                           code == "not-all-arrived";
    EXPECT_EQ(OutcomeReasonRetryable(reason), retryable);
  }
}

}  // namespace
