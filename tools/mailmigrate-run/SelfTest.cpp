#include "tools/mailmigrate-run/SelfTest.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "migration/OutcomeRecord.h"
#include "tools/mailmigrate-run/CommandLine.h"
#include "tools/mailmigrate-run/HostPlatform.h"
#include "tools/mailmigrate-run/SelfTestPlatform.h"
#include "tools/mailmigrate-run/SelfTestStore.h"

namespace selftest {

namespace {

constexpr char kAccount[] = "selftest";

// The check lines, printed and flushed one at a time.
class CReport {
 public:
  void Check(bool ok, const std::string& what, const std::string& detail = std::string()) {
    ++m_checks;
    if (!ok) ++m_failed;
    Line(std::string(ok ? "ok      " : "FAILED  ") + what);
    if (!ok && !detail.empty()) Note(detail);
  }
  // Lines below the last check, each indented; `text` may hold several.
  void Note(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) Line("        " + text.substr(start, end - start));
      start = end + 1;
    }
  }
  void Line(const std::string& text) {
    if (std::printf("%s\n", text.c_str()) < 0 || std::fflush(stdout) != 0) m_writeFailed = true;
  }
  int Checks() const { return m_checks; }
  int Failed() const { return m_failed; }
  bool WriteFailed() const { return m_writeFailed; }

 private:
  int m_checks = 0;
  int m_failed = 0;
  bool m_writeFailed = false;
};

// The library the program would use: beside it, or in ../lib (the installed
// and the built layout), as FindInstalledLibrary finds it.
std::string FindLibrary() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return std::string();
  const std::string name = MAILMIGRATE_LIBRARY_FILE_NAME;
  const std::string candidates[] = {
      folder + name,
      folder + ".." + kSeparator + "lib" + kSeparator + name,
  };
  for (const std::string& candidate : candidates) {
    if (FileExists(candidate)) return candidate;
  }
  return std::string();
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind(kSeparator) + 1); }

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the legacy rows are and what the new store must hold for them.
struct Expectation {
  std::vector<LegacyShape> shapes;
  std::vector<LegacyRow> rows;  // every legacy row, in the order written
  size_t distinct = 0;
  std::string ansiSample;
};

Expectation Expect() {
  Expectation expected;
  expected.shapes = LegacyShapes(&expected.ansiSample);
  for (const LegacyShape& shape : expected.shapes) {
    for (const jetwriter::GeneratedMessage& row : shape.rows) {
      expected.rows.push_back(ExpectedOnThisMachine(row));
    }
  }
  expected.distinct = DistinctMessages(expected.rows);
  return expected;
}

// The outcome record this call left, when it names the account and started
// no earlier than a second before `calledAt`.
bool ReadFreshRecord(const std::string& accountFolder, std::time_t calledAt, AccountOutcome& record,
                     std::string& problem) {
  std::string text;
  if (!ReadWholeFile(accountFolder + kOutcomeRecordName, text)) {
    problem = "there is no outcome record " + accountFolder + kOutcomeRecordName;
    return false;
  }
  if (!ParseOutcomeRecord(text, record)) {
    problem = "the outcome record is not one the library writes: " + text;
    return false;
  }
  if (record.account != kAccount || record.startedUnixSeconds + 1 < calledAt) {
    problem = "the outcome record is not this call's: " + text;
    return false;
  }
  return true;
}

// One call of convert and what it must leave: `written` messages written,
// the account finished with mail.003 as `legacy` says, `listed` rows holding
// `distinct` messages listed, and every listed row not written held (its
// message found in mail.004).
struct CallExpectation {
  const char* name;  // "first run"
  int64_t written;
  AccountOutcome::LegacyStore legacy;
  int64_t listed;
  int64_t distinct;
};

void CallConvert(mailmigrate_convert_fn convert, const std::string& accountFolder,
                 const CallExpectation& expected, CReport& report) {
  const std::time_t calledAt = std::time(nullptr);
  const int32_t written = convert(kAccount);
  const std::string name = expected.name;
  report.Check(
      written == expected.written,
      name + ": convert wrote " + Plural(static_cast<size_t>(written), "message", "messages"),
      "expected " + std::to_string(expected.written));
  AccountOutcome record;
  std::string problem;
  if (!ReadFreshRecord(accountFolder, calledAt, record, problem)) {
    report.Check(false, name + ": the outcome record", problem);
  } else {
    const bool ok = record.finished && record.legacyStore == expected.legacy &&
                    record.problem.reason == OutcomeReason::kNone &&
                    record.written == expected.written && record.listed == expected.listed &&
                    record.distinct == expected.distinct &&
                    record.held == expected.listed - expected.written && record.unreadable == 0 &&
                    (expected.listed == 0 || record.counted == expected.listed);
    std::string said = std::string(record.finished ? "finished" : "not finished") + ", mail.003 " +
                       LegacyStoreName(record.legacyStore) + ", " + std::to_string(record.listed) +
                       " listed, " + std::to_string(record.counted) + " counted, " +
                       std::to_string(record.distinct) + " distinct, " +
                       std::to_string(record.held) + " held, " + std::to_string(record.written) +
                       " written";
    if (record.unreadable != 0) said += ", " + std::to_string(record.unreadable) + " unreadable";
    std::string detail = "expected finished, mail.003 " +
                         std::string(LegacyStoreName(expected.legacy)) + ", " +
                         std::to_string(expected.listed) + " listed and counted, " +
                         std::to_string(expected.distinct) + " distinct, " +
                         std::to_string(expected.listed - expected.written) + " held, " +
                         std::to_string(expected.written) + " written";
    if (record.problem.reason != OutcomeReason::kNone) {
      detail += "\nreason " + std::string(OutcomeReasonCode(record.problem.reason)) + ": " +
                record.problem.detail;
    }
    for (const UnreadableRow& row : record.unreadableRows) {
      detail += "\nunreadable row " + (row.idKnown ? std::to_string(row.id) : "?") + " " +
                row.column + ": " + row.why;
    }
    report.Check(ok, name + ": the outcome record says " + said, detail);
  }
  report.Check(!FileExists(accountFolder + "mail.003"), name + ": mail.003 is gone afterwards");
}

// Compares the new store with the legacy rows: as a whole (nothing missing,
// nothing twice, nothing else, every column of its storage class) and shape
// by shape.
void CompareNewStore(const std::string& newStore, const Expectation& expected,
                     const std::string& when, CReport& report) {
  const std::vector<StoredRow> stored = ReadNewStore(newStore);
  const std::string problems = CompareWithLegacyRows(
      stored, expected.rows.size(), [&](size_t index) { return expected.rows[index]; }, true);
  report.Check(problems.empty() && stored.size() == expected.distinct,
               when + ": mail.004 holds the " + Plural(expected.distinct, "message", "messages") +
                   ", each once, every column exact (" + Plural(stored.size(), "row", "rows") + ")",
               problems);

  std::map<std::vector<std::string>, size_t> copies;  // stored values (without f_id) -> rows
  for (const StoredRow& row : stored) {
    if (row.values.empty()) continue;
    copies[std::vector<std::string>(row.values.begin() + 1, row.values.end())] += 1;
  }
  size_t index = 0;
  for (const LegacyShape& shape : expected.shapes) {
    std::set<std::vector<std::string>> messages;
    std::string detail;
    for (size_t n = 0; n < shape.rows.size(); ++n, ++index) {
      const LegacyRow& row = expected.rows[index];
      if (!messages.insert(row.values).second) continue;
      const auto found = copies.find(row.values);
      const size_t count = found == copies.end() ? 0 : found->second;
      if (count == 1) continue;
      detail += "the message of legacy row " + std::to_string(row.legacyId) +
                (count == 0 ? " is missing or differs"
                            : " is there " + std::to_string(count) + " times") +
                "\n";
    }
    std::string what = shape.name;
    if (shape.name == "text in the ANSI code page") {
      what += " " + std::to_string(AnsiCodePage()) + ", its source as those bytes (" +
              (expected.ansiSample.empty() ? "no sample character has one" : expected.ansiSample) +
              ")";
    }
    report.Check(detail.empty(),
                 when + ": " + what + ": " + Plural(shape.rows.size(), "row", "rows") + ", " +
                     Plural(messages.size(), "message", "messages") + ", each once",
                 detail);
  }
}

// The migration itself, with the library copy loaded from `library`.
// False when the library cannot be loaded (the test cannot run).
bool Migrate(const std::string& root, const std::string& library, const std::string& keptLegacy,
             const Expectation& expected, CReport& report, std::string& cannotRun) {
  // Where a loaded library's file cannot be removed (Windows), the copy is
  // unloaded at the end, so that its folder can go.
  std::optional<host::CLoadedLibrary> loaded(std::in_place);
  std::string error;
  std::string reported;
  bool usable = loaded->Load(library, error);
  if (usable && !loaded->ReportsPath(library, reported)) {
    usable = false;  // its paths would start elsewhere
    error = "the library loaded from " + library + " reports itself at " +
            (reported.empty() ? std::string("no path") : reported);
  }
  if (!usable) {
    report.Check(false, "the library copy loads", error);
    cannotRun = error;
    return false;
  }
  const mailmigrate_convert_fn convert = loaded->Convert();
  const std::string accountFolder = root + "mail" + kSeparator + kAccount + kSeparator;
  const std::string newStore = accountFolder + "mail.004";
  const int64_t rows = static_cast<int64_t>(expected.rows.size());
  const int64_t distinct = static_cast<int64_t>(expected.distinct);

  CallConvert(convert, accountFolder,
              {"first run", distinct, AccountOutcome::LegacyStore::kDeleted, rows, distinct},
              report);
  CompareNewStore(newStore, expected, "first run", report);

  CallConvert(convert, accountFolder, {"second run", 0, AccountOutcome::LegacyStore::kAbsent, 0, 0},
              report);

  const bool restored = CopyWholeFile(keptLegacy, accountFolder + "mail.003", error);
  report.Check(restored, "mail.003 put back from the copy kept", error);
  if (restored) {
    CallConvert(
        convert, accountFolder,
        {"run after mail.003 came back", 0, AccountOutcome::LegacyStore::kDeleted, rows, distinct},
        report);
    CompareNewStore(newStore, expected, "after mail.003 came back", report);
  }
  loaded.reset();
  return true;
}

// Everything but the removal of the temporary folder `root`; false when the
// test cannot run (`cannotRun` says why).
bool RunIn(const std::string& root, const std::string& library, CReport& report,
           std::string& cannotRun) {
  std::string error;
  const std::string libraryCopy = root + MAILMIGRATE_LIBRARY_FILE_NAME;
  if (!CopyWholeFile(library, libraryCopy, error)) {
    report.Check(false, "the library is copied into the temporary folder", error);
    cannotRun = error;
    return false;
  }
  report.Check(true, "library " + library + " copied into the temporary folder");

  const std::string mail = root + "mail" + kSeparator;
  const std::string templateStore = FolderOf(library) + "mail" + kSeparator + "mail.004";
  bool ready = MakeFolder(mail);
  bool haveTemplate = false;
  if (!FileExists(templateStore)) {
    report.Check(false, "template " + templateStore,
                 "there is no template beside the library: an account without a mail.004 of "
                 "its own cannot be migrated (template-missing); reinstall the package");
  } else {
    haveTemplate = ready && CopyWholeFile(templateStore, mail + "mail.004", error);
    report.Check(haveTemplate,
                 "template " + templateStore + " copied to mail" + kSeparator + "mail.004", error);
  }

  const ServiceFound ado = FindAdo();
  report.Check(ado.found, "ADO: " + (ado.found ? ado.version : ado.problem));
  const ServiceFound jet = FindJetProvider();
  report.Check(jet.found, "Jet provider: " + (jet.found ? jet.version : jet.problem));

  const Expectation expected = Expect();
  const std::string accountFolder = mail + kAccount + kSeparator;
  const std::string legacy = accountFolder + "mail.003";
  const std::string keptLegacy = root + "mail.003.kept";
  bool written = ready && MakeFolder(accountFolder) &&
                 WriteLegacyStore(legacy, expected.shapes, MAILMIGRATE_LEGACY_PASSWORD, error);
  if (written) written = CopyWholeFile(legacy, keptLegacy, error);
  report.Check(written,
               "legacy store mail" + std::string(1, kSeparator) + kAccount + kSeparator +
                   "mail.003 written with the library's password: " +
                   Plural(expected.rows.size(), "row", "rows") + ", " +
                   Plural(expected.distinct, "distinct message", "distinct messages"),
               error);

  std::string missing;
  if (!haveTemplate) missing += ", no template";
  if (!ado.found) missing += ", no ADO";
  if (!jet.found) missing += ", no Jet provider is registered";
  if (!written) missing += ", no legacy store";
  if (!missing.empty()) {
    report.Check(false, "migration not tried: " + missing.substr(2));
    return true;
  }
  return Migrate(root, root + MAILMIGRATE_LIBRARY_FILE_NAME, keptLegacy, expected, report,
                 cannotRun);
}

int Run(bool keep) {
  CReport report;
  report.Line("mailmigrate-run " MAILMIGRATE_VERSION " self-test");
  const std::string library = FindLibrary();
  if (library.empty()) {
    report.Line(std::string("verdict: cannot run: cannot find ") + MAILMIGRATE_LIBRARY_FILE_NAME +
                " beside the program or in .." + kSeparator + "lib");
    return kExitCannotRun;
  }
  std::string error;
  const std::string root = MakeTemporaryFolder(error);
  if (root.empty()) {
    report.Line("verdict: cannot run: " + error);
    return kExitCannotRun;
  }
  report.Note("in " + root);
  std::string cannotRun;
  const bool ran = RunIn(root, library, report, cannotRun);
  if (keep) {
    report.Note("the folder is kept: " + root);
  } else {
    report.Check(RemoveTree(root), "the temporary folder is removed", root + " stays");
  }
  if (!ran) {
    report.Line("verdict: cannot run: " + cannotRun);
    return kExitCannotRun;
  }
  if (report.Failed() == 0) {
    report.Line("verdict: passed: all " + std::to_string(report.Checks()) +
                " checks ok; this machine migrates with this library");
  } else {
    report.Line("verdict: FAILED: " + std::to_string(report.Failed()) + " of " +
                std::to_string(report.Checks()) +
                " checks failed; do not migrate accounts on this machine until they pass");
  }
  if (report.WriteFailed()) return kExitCannotRun;
  return report.Failed() == 0 ? kExitFinished : kExitNeedsPerson;
}

}  // namespace

}  // namespace selftest

int RunSelfTest(bool keep) { return selftest::Run(keep); }
