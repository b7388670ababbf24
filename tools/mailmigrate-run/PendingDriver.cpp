// TEMPORARY: minimal definitions of what the driver branch defines in
// mm_migration (the reason codes, the record reader, RunAccountMigration),
// so that mailmigrate-run links before that branch is merged. Delete this
// file, and its line in CMakeLists.txt, when merging the driver branch.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "migration/AccountOutcome.h"
#include "migration/MigrationDriver.h"
#include "migration/OutcomeRecord.h"
#include "platform/kernel.h"

namespace {

struct ReasonName {
  OutcomeReason reason;
  const char* code;
  bool retryable;
};

const ReasonName kReasons[] = {
    {OutcomeReason::kNone, "none", false},
    {OutcomeReason::kLegacyNotJet, "legacy-not-jet", false},
    {OutcomeReason::kLegacyTruncated, "legacy-truncated", false},
    {OutcomeReason::kWrongPassword, "wrong-password", false},
    {OutcomeReason::kLegacyDamaged, "legacy-damaged", false},
    {OutcomeReason::kLegacyHeld, "legacy-held", true},
    {OutcomeReason::kLegacyUnopenable, "legacy-unopenable", false},
    {OutcomeReason::kNoMessageTable, "legacy-no-table", false},
    {OutcomeReason::kRowCountDisagrees, "row-count-disagrees", false},
    {OutcomeReason::kRowUnreadable, "row-unreadable", false},
    {OutcomeReason::kTemplateMissing, "template-missing", false},
    {OutcomeReason::kNewStoreLocked, "new-store-locked", true},
    {OutcomeReason::kNewStoreReadOnly, "new-store-read-only", false},
    {OutcomeReason::kNewStoreFull, "new-store-full", false},
    {OutcomeReason::kNewStoreSchema, "new-store-schema", false},
    {OutcomeReason::kNewStoreNotSqlite, "new-store-not-sqlite", false},
    {OutcomeReason::kNewStoreIoError, "new-store-io-error", true},
    {OutcomeReason::kOutOfMemory, "out-of-memory", true},
    {OutcomeReason::kNotAllArrived, "not-all-arrived", true},
    {OutcomeReason::kLegacyNotDeleted, "legacy-not-deleted", true},
};

// The text after `"key":` in the record's one line, empty when absent.
std::string Member(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  const size_t at = line.find(marker);
  if (at == std::string::npos) return std::string();
  return line.substr(at + marker.size());
}

// A string member, with the escapes the record's writer uses for ASCII.
std::string StringMember(const std::string& line, const std::string& key) {
  const std::string value = Member(line, key);
  std::string text;
  if (value.empty() || value[0] != '"') return text;
  for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char escaped = value[++i];
      if (escaped == 'u' && i + 4 < value.size()) {
        const long unit = std::strtol(value.substr(i + 1, 4).c_str(), nullptr, 16);
        i += 4;
        if (unit < 0x80) {
          text += static_cast<char>(unit);
        } else if (unit < 0x800) {
          text += static_cast<char>(0xC0 | (unit >> 6));
          text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
          text += static_cast<char>(0xE0 | (unit >> 12));
          text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (unit & 0x3F));
        }
      } else {
        text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      }
    } else {
      text += value[i];
    }
  }
  return text;
}

int64_t NumberMember(const std::string& line, const std::string& key, int64_t otherwise) {
  const std::string value = Member(line, key);
  if (value.empty()) return otherwise;
  return std::strtoll(value.c_str(), nullptr, 10);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

const char* OutcomeReasonCode(OutcomeReason reason) {
  for (const ReasonName& name : kReasons) {
    if (name.reason == reason) return name.code;
  }
  return "none";
}

bool OutcomeReasonRetryable(OutcomeReason reason) {
  for (const ReasonName& name : kReasons) {
    if (name.reason == reason) return name.retryable;
  }
  return false;
}

bool ReadOutcomeRecord(const std::string& path, AccountOutcome& outcome) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string line;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
    line.append(buffer, got);
  std::fclose(file);
  if (line.rfind("{\"format\":1,", 0) != 0) return false;
  outcome = AccountOutcome();
  outcome.account = StringMember(line, "account");
  outcome.libraryVersion = StringMember(line, "library");
  const std::string started = StringMember(line, "started");  // 2026-12-25T10:37:25Z
  if (started.size() != 20) return false;
  const auto part = [&](size_t at, size_t length) {
    return std::strtoll(started.substr(at, length).c_str(), nullptr, 10);
  };
  outcome.startedUnixSeconds = DaysFromCivil(part(0, 4), part(5, 2), part(8, 2)) * 86400 +
                               part(11, 2) * 3600 + part(14, 2) * 60 + part(17, 2);
  outcome.seconds = std::strtod(Member(line, "seconds").c_str(), nullptr);
  outcome.finished = Member(line, "finished").rfind("true", 0) == 0;
  outcome.listed = NumberMember(line, "listed", 0);
  outcome.counted = NumberMember(line, "counted", -1);
  outcome.distinct = NumberMember(line, "distinct", 0);
  outcome.held = NumberMember(line, "held", 0);
  outcome.written = NumberMember(line, "written", 0);
  outcome.unreadable = NumberMember(line, "unreadable", 0);
  const std::string reason = StringMember(line, "reason");
  for (const ReasonName& name : kReasons) {
    if (reason == name.code) outcome.problem.reason = name.reason;
  }
  outcome.problem.detail = StringMember(line, "detail");
  outcome.problem.page = NumberMember(line, "page", -1);
  const std::string legacy = StringMember(line, "legacy_store");
  outcome.legacyStore = legacy == "deleted"     ? AccountOutcome::LegacyStore::kDeleted
                        : legacy == "absent"    ? AccountOutcome::LegacyStore::kAbsent
                        : legacy == "set-aside" ? AccountOutcome::LegacyStore::kSetAside
                                                : AccountOutcome::LegacyStore::kKept;
  outcome.setAsideAs = StringMember(line, "set_aside_as");
  return true;
}

int32_t RunAccountMigration(const char* account, const std::string& /*directory*/,
                            MigrationMode /*mode*/, AccountOutcome* outcome) {
  if (outcome != nullptr) {
    *outcome = AccountOutcome();
    outcome->account = account != nullptr ? account : "";
    outcome->problem.reason = OutcomeReason::kLegacyUnopenable;
    outcome->problem.detail = "this build has no in-process migration yet";
  }
  return 0;
}
