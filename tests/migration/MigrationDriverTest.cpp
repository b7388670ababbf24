#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "migration/MigrationDriver.h"
#include "migration/OutcomeRecord.h"
#include "platform/kernel.h"
#include "support/FileSystem.h"
#include "support/TextEncoding.h"
#include "tests/common/TempFolder.h"
#include "tests/migration/FakeMailStores.h"

#if !defined(_WIN32)
#include "platform/posix/kernel/FileHold.h"
#endif

namespace fs = std::filesystem;

namespace {

// A module directory with the template at mail/mail.004 and an account folder
// mail/acct/ holding a legacy file. The stores are fakes; the files are real,
// so the template copy and the deletion of the legacy file can be seen.
class MigrationDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(MailFolder() / "mail.004", "template");
    WriteFile(LegacyFile(), "legacy");
  }

  fs::path MailFolder() const { return m_folder.Path() / "mail"; }
  fs::path LegacyFile() const { return MailFolder() / "acct" / "mail.003"; }
  fs::path NewStoreFile() const { return MailFolder() / "acct" / "mail.004"; }

  int32_t Migrate(const char* account = "acct") {
    return MigrateAccount(account, m_folder.Directory(), source, target);
  }
  int32_t Migrate(MigrationMode mode, AccountOutcome& outcome) {
    return MigrateAccount("acct", m_folder.Directory(), source, target, &outcome, mode);
  }
  fs::path AccountFolder() const { return MailFolder() / "acct"; }
  fs::path RecordFile() const { return AccountFolder() / kOutcomeRecordName; }
  // The record in the account folder, read back; false when there is none or
  // it does not read.
  bool ReadRecord(AccountOutcome& record) const {
    return ReadOutcomeRecord(RecordFile().string(), record);
  }

  TempFolder m_folder;
  FakeSourceStore source;
  FakeTargetStore target;
};

TEST_F(MigrationDriverTest, OpensTheAccountStoresAndCopiesTheTemplateIn) {
  source.AddMessage(1, "u1");
  EXPECT_EQ(Migrate(), 1);
  EXPECT_EQ(source.openedPaths, std::vector<std::string>{LegacyFile().string()});
  // Opened for the copy, then afresh to see that every message arrived.
  EXPECT_EQ(target.openedPaths, std::vector<std::string>(2, NewStoreFile().string()));
  EXPECT_EQ(ReadFile(NewStoreFile()), "template");
}

TEST_F(MigrationDriverTest, KeepsAnExistingNewStore) {
  WriteFile(NewStoreFile(), "earlier messages");
  Migrate();
  EXPECT_EQ(ReadFile(NewStoreFile()), "earlier messages");
}

TEST_F(MigrationDriverTest, CreatesNoFolderForAMissingAccount) {
  source.openResult = false;
  target.openResult = false;
  EXPECT_EQ(Migrate("nobody"), 0);
  EXPECT_FALSE(fs::exists(MailFolder() / "nobody"));
}

// A store that does not open ends the migration: nothing is read, the legacy
// file stays, and both stores are closed.
TEST_F(MigrationDriverTest, StopsWhenAStoreDoesNotOpen) {
  for (const bool sourceOpens : {false, true}) {
    SCOPED_TRACE(sourceOpens ? "target fails" : "source fails");
    FakeSourceStore source;
    FakeTargetStore target;
    source.AddMessage(1, "u1");
    source.openResult = sourceOpens;
    target.openResult = false;
    EXPECT_EQ(MigrateAccount("acct", m_folder.Directory(), source, target), 0);
    EXPECT_TRUE(source.readIds.empty());
    EXPECT_EQ(target.openedPaths.size(), sourceOpens ? 1u : 0u);
    EXPECT_TRUE(fs::exists(LegacyFile()));
    EXPECT_GE(source.closeCount, 1);
    EXPECT_GE(target.closeCount, 1);
  }
}

TEST_F(MigrationDriverTest, ClosesTheLegacyStoreBeforeDeletingItsFile) {
  source.AddMessage(1, "u1");
  std::vector<bool> fileAtClose;
  source.onClose = [&] { fileAtClose.push_back(fs::exists(LegacyFile())); };
  Migrate();
  ASSERT_FALSE(fileAtClose.empty());
  EXPECT_TRUE(fileAtClose.front());
  EXPECT_FALSE(fs::exists(LegacyFile()));
}

// Holds the file open as a reader that shares no delete, so that it cannot be
// deleted while the object lives.
class CDeleteBlocker {
 public:
  explicit CDeleteBlocker(const fs::path& path)
#if defined(_WIN32)
      : m_handle(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  }
  ~CDeleteBlocker() {
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  }
  bool Blocks() const { return m_handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_handle;
#else
      : m_hold(path.string()) {
  }
  bool Blocks() const { return m_hold.Holds(); }

 private:
  CFileHold m_hold;
#endif
};

// Windows deletes no read-only file: once every message arrived, the
// attribute is cleared and the file goes; when it still cannot go, it has
// its attributes back (the read-only one and any other, where the platform
// keeps others) and the record tells why it stayed.
TEST_F(MigrationDriverTest, ReadOnlyLegacyFileIsDeletedOnlyAfterTheProof) {
#if defined(_WIN32)
  const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
#else
  const DWORD attributes = FILE_ATTRIBUTE_READONLY;
#endif
  const std::string legacy = LegacyFile().u8string();
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "held open" : "free");
    FakeSourceStore source;
    FakeTargetStore target;
    WriteFile(LegacyFile(), "legacy");
    source.AddMessage(1, "u1");
    ASSERT_TRUE(SetPathAttributes(legacy, attributes));
    const DWORD before = GetPathAttributes(legacy);
    ASSERT_NE(before & FILE_ATTRIBUTE_READONLY, 0u);
    std::optional<CDeleteBlocker> blocker;
    if (blocked) {
      ASSERT_TRUE(blocker.emplace(LegacyFile()).Blocks());
    }
    AccountOutcome outcome;
    EXPECT_EQ(MigrateAccount("acct", m_folder.Directory(), source, target, &outcome,
                             MigrationMode::kMigrate),
              1);
    if (!blocked) {
      EXPECT_FALSE(fs::exists(LegacyFile()));
      EXPECT_EQ(outcome.legacyStore, AccountOutcome::LegacyStore::kDeleted);
      EXPECT_EQ(outcome.problem.reason, OutcomeReason::kNone);
      continue;
    }
    blocker.reset();
    ASSERT_TRUE(fs::exists(LegacyFile()));
    EXPECT_EQ(GetPathAttributes(legacy), before);
    EXPECT_EQ(outcome.legacyStore, AccountOutcome::LegacyStore::kKept);
    EXPECT_EQ(outcome.problem.reason, OutcomeReason::kLegacyNotDeleted);
    EXPECT_EQ(outcome.problem.detail, "DeleteFileW failed with error 32");
    SetPathAttributes(legacy, FILE_ATTRIBUTE_NORMAL);
  }
}

// Each message starts from an empty record: a member the source leaves alone
// (its column is NULL) must not carry the previous message's value.
TEST_F(MigrationDriverTest, StartsEveryMessageFromAnEmptyRecord) {
  source.listedIds = {1, 2};
  source.messages[1] = [](MailRecord& r) {
    r.f_id = 1;
    r.f_uidl = "u1";
    r.f_subject = r.f_from = r.f_to = r.f_cc = r.f_bcc = "first";
    r.f_mimetext = r.f_history = r.f_tag = "first";
    r.f_date = r.f_size = r.f_folderid = r.f_read = 5;
    r.f_attachmentcount = r.f_hasbody = r.f_deleted = 5;
  };
  source.messages[2] = [](MailRecord& r) { r.f_uidl = "u2"; };
  ASSERT_EQ(Migrate(), 2);
  const MailRecord& second = target.written[1];
  const MailRecord empty;
  EXPECT_EQ(second.f_uidl, "u2");
  EXPECT_EQ(std::tie(second.f_id, second.f_subject, second.f_from, second.f_to, second.f_cc,
                     second.f_bcc, second.f_date, second.f_size, second.f_mimetext,
                     second.f_folderid, second.f_read, second.f_attachmentcount, second.f_history,
                     second.f_tag, second.f_hasbody, second.f_deleted),
            std::tie(empty.f_id, empty.f_subject, empty.f_from, empty.f_to, empty.f_cc, empty.f_bcc,
                     empty.f_date, empty.f_size, empty.f_mimetext, empty.f_folderid, empty.f_read,
                     empty.f_attachmentcount, empty.f_history, empty.f_tag, empty.f_hasbody,
                     empty.f_deleted));
}

TEST_F(MigrationDriverTest, OutOfMemoryKeepsTheLegacyFileAndWhatWasWritten) {
  source.AddMessage(1, "u1");
  source.AddMessage(2, "u2");
  source.AddMessage(3, "u3");
  target.throwAtWrite = 1;
  EXPECT_EQ(Migrate(), 1);
  EXPECT_TRUE(fs::exists(LegacyFile()));
  EXPECT_GE(source.closeCount, 1);
  EXPECT_GE(target.closeCount, 1);
}

// Running out of memory while reading stops the reading; the messages read
// before it are written and counted.
TEST_F(MigrationDriverTest, OutOfMemoryWhileReadingCountsWhatWasWritten) {
  source.AddMessage(1, "u1");
  source.AddMessage(2, "u2");
  source.AddMessage(3, "u3");
  source.messages[3] = [](MailRecord&) { throw std::bad_alloc(); };
  EXPECT_EQ(Migrate(), 2);
  EXPECT_EQ(target.written.size(), 2u);
  EXPECT_TRUE(fs::exists(LegacyFile()));
  EXPECT_GE(target.closeCount, 1);
}

// Messages the new store holds by their UIDL are not read; when the UIDLs
// could not be listed every message is read and recognised by its content.
TEST_F(MigrationDriverTest, ReadsOnlyMessagesTheNewStoreLacks) {
  struct Case {
    const char* name;
    std::vector<int32_t> present;
    bool uidlListingResult;
    std::vector<int32_t> read;
    int32_t written;
    bool legacyDeleted;
  };
  const Case cases[] = {
      {"first migration", {}, true, {1, 2, 3, 4}, 4, true},
      {"resumed", {2, 4}, true, {1, 3}, 2, true},
      {"UIDLs not listed", {2, 4}, false, {1, 2, 3, 4}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(LegacyFile(), "legacy");
    FakeSourceStore source;
    FakeTargetStore target;
    for (int32_t id = 1; id <= 4; ++id) source.AddMessage(id, "u" + std::to_string(id));
    source.uidlListingResult = c.uidlListingResult;
    target.presentUidls.insert("elsewhere");
    for (const int32_t id : c.present) target.AddPresent(source.RecordOf(id));
    EXPECT_EQ(MigrateAccount("acct", m_folder.Directory(), source, target), c.written);
    EXPECT_EQ(source.readIds, c.read);
    EXPECT_EQ(target.everyRecordByContent, !c.uidlListingResult);
    EXPECT_EQ(!fs::exists(LegacyFile()), c.legacyDeleted);
  }
}

// A UIDL listing that does not line up with the id listing (here an id listed
// with two UIDLs) cannot say which row carries which UIDL: every message is
// read and recognised by its content, and the legacy file stays.
TEST_F(MigrationDriverTest, ReadsEveryMessageWhenTheListingsDisagree) {
  source.AddMessage(1, "u1");
  source.AddMessage(2, "u2");
  source.listedUidls.push_back({1, "other"});
  target.AddPresent(source.RecordOf(1));
  EXPECT_EQ(Migrate(), 1);
  EXPECT_EQ(source.readIds, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(target.everyRecordByContent);
  EXPECT_TRUE(fs::exists(LegacyFile()));
}

// Every row of an id listed more than once is read, in listing order, even
// when the new store holds one of them: only then can the source tell the
// rows apart.
TEST_F(MigrationDriverTest, ReadsEveryRowOfAnIdListedTwice) {
  source.AddMessage(7, "u7");
  source.AddMessage(8, "u8");
  source.listedIds.push_back(7);
  source.listedUidls.push_back({7, "u7b"});
  target.AddPresent(source.RecordOf(7));
  target.AddPresent(source.RecordOf(8));
  Migrate();
  EXPECT_EQ(source.readIds, (std::vector<int32_t>{7, 7}));
}

// Messages that no UIDL of their own identifies: each distinct one is written
// once, repeats of one message are one message, and a rerun writes nothing.
TEST_F(MigrationDriverTest, RecognisesMessagesWithoutAUniqueUidlByContent) {
  target.presentUidls.insert("shared");  // carried by some other message
  source.AddMessage(1, "");
  source.AddMessage(2, "");
  source.AddMessage(3, "shared");
  source.AddMessage(4, "shared");
  source.AddMessage(5, "own");
  // Row 6 repeats row 3 in every stored column but its id.
  source.listedIds.push_back(6);
  source.listedUidls.push_back({6, "shared"});
  source.messages[6] = [this](MailRecord& record) {
    source.messages[3](record);
    record.f_id = 6;
  };
  EXPECT_EQ(Migrate(), 5);
  EXPECT_EQ(target.sharedUidls, (std::unordered_set<std::string>{"shared"}));
  EXPECT_FALSE(fs::exists(LegacyFile()));
  WriteFile(LegacyFile(), "legacy");
  EXPECT_EQ(Migrate(), 0);
  EXPECT_EQ(target.written.size(), 5u);
  EXPECT_FALSE(fs::exists(LegacyFile()));
}

// The digest of a message identified by its content is taken once and
// travels with the record: the new store is handed the digest of the very
// record it is offered, and a message identified by its UIDL comes without
// one. Each case reads messages with `uidls` (ids 1, 2, ...) that the UIDL
// listing gives as `listed`.
TEST_F(MigrationDriverTest, HandsTheNewStoreTheDigestOfEachMessageIdentifiedByContent) {
  struct Case {
    const char* name;
    std::vector<std::string> uidls;
    std::vector<std::string> listed;
    std::vector<bool> digestGiven;  // per message, in listing order
  };
  const Case cases[] = {
      {"own UIDLs", {"u1", "u2"}, {"u1", "u2"}, {false, false}},
      {"empty UIDLs", {"", ""}, {"", ""}, {true, true}},
      {"a shared UIDL", {"s", "own", "s"}, {"s", "own", "s"}, {true, false, true}},
      // A UIDL listing longer than the ids: every message is identified by
      // its content.
      {"listings that disagree", {"u1", "u2"}, {"u1", "u2", "u3"}, {true, true}},
      // The row read is not the one listed, which its UIDL identifies: the
      // store takes the digest itself, should it need one.
      {"a row not the one listed", {"", "u2"}, {"u1", "u2"}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(LegacyFile(), "legacy");
    source = FakeSourceStore();
    target = FakeTargetStore();
    for (size_t n = 0; n < c.uidls.size(); ++n) {
      source.AddMessage(static_cast<int32_t>(n + 1), c.uidls[n]);
    }
    source.listedUidls.clear();
    for (size_t n = 0; n < c.listed.size(); ++n) {
      source.listedUidls.push_back({static_cast<int32_t>(n + 1), c.listed[n]});
    }
    Migrate();
    ASSERT_EQ(target.offered.size(), c.uidls.size());
    for (size_t n = 0; n < c.uidls.size(); ++n) {
      SCOPED_TRACE("message " + std::to_string(n + 1));
      EXPECT_EQ(target.givenDigests[n].has_value(), c.digestGiven[n]);
      if (target.givenDigests[n]) {
        EXPECT_EQ(*target.givenDigests[n], DigestOfRecord(target.offered[n]));
      }
    }
  }
}

// The legacy file goes only when the new store, opened again, holds every
// message: a store that reports a message written and then does not hold it
// keeps the legacy file, and the next call writes the message again.
TEST_F(MigrationDriverTest, KeepsTheLegacyFileWhenAWrittenMessageIsNotThere) {
  for (const std::string uidl : {"u2", ""}) {
    SCOPED_TRACE("lost UIDL '" + uidl + "'");
    WriteFile(LegacyFile(), "legacy");
    FakeSourceStore source;
    FakeTargetStore target;
    source.AddMessage(1, "u1");
    source.AddMessage(2, uidl);
    target.losingUidls = {uidl};
    EXPECT_EQ(MigrateAccount("acct", m_folder.Directory(), source, target), 2);
    EXPECT_TRUE(fs::exists(LegacyFile()));
    target.losingUidls.clear();
    EXPECT_EQ(MigrateAccount("acct", m_folder.Directory(), source, target), 1);
    EXPECT_FALSE(fs::exists(LegacyFile()));
  }
}

// When the legacy file goes: only once every listed message is in the new store.
struct DeletionCase {
  const char* name;
  std::vector<std::pair<int32_t, std::string>> messages;  // listed ids with their UIDLs
  std::set<int32_t> unreadable;
  std::set<std::string> present;  // UIDLs the new store holds already
  std::set<std::string> failing;  // UIDLs the new store cannot write
  MailStoreOutcome listing;
  int32_t written;
  bool legacyDeleted;
  bool uidlListingFails = false;
};

void PrintTo(const DeletionCase& c, std::ostream* os) { *os << c.name; }

class LegacyFileDeletion : public MigrationDriverTest,
                           public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(LegacyFileDeletion, FollowsWhetherEveryMessageArrived) {
  const DeletionCase& c = GetParam();
  for (const auto& message : c.messages) {
    source.AddMessage(message.first, message.second);
    if (c.unreadable.count(message.first) != 0) source.messages.erase(message.first);
  }
  source.listingOutcome = c.listing;
  source.uidlListingResult = !c.uidlListingFails;
  for (const auto& message : c.messages) {
    if (c.present.count(message.second) != 0 && c.unreadable.count(message.first) == 0) {
      target.AddPresent(source.RecordOf(message.first));
    }
  }
  for (const std::string& uidl : c.present) target.presentUidls.insert(uidl);
  target.failingUidls = c.failing;
  EXPECT_EQ(Migrate(), c.written);
  EXPECT_EQ(!fs::exists(LegacyFile()), c.legacyDeleted);
}

const MailStoreOutcome kListed = MailStoreOutcome::kDone;
const MailStoreOutcome kListingFailed = MailStoreOutcome::kFailed;

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyFileDeletion,
    ::testing::Values(
        DeletionCase{"AllNew", {{1, "u1"}, {2, "u2"}, {3, "u3"}}, {}, {}, {}, kListed, 3, true},
        DeletionCase{"AllPresent", {{1, "u1"}, {2, "u2"}}, {}, {"u1", "u2"}, {}, kListed, 0, true},
        DeletionCase{"SomePresent", {{1, "u1"}, {2, "u2"}}, {}, {"u2"}, {}, kListed, 1, true},
        DeletionCase{"EmptyTable", {}, {}, {}, {}, kListed, 0, true},
        // Two messages that share a UIDL are two messages.
        DeletionCase{"SameUidlTwice", {{1, "u"}, {2, "u"}}, {}, {}, {}, kListed, 2, true},
        DeletionCase{"EmptyUidls", {{1, ""}, {2, ""}, {3, "u3"}}, {}, {}, {}, kListed, 3, true},
        DeletionCase{
            "Unreadable", {{1, "u1"}, {2, "u2"}, {3, "u3"}}, {2}, {}, {}, kListed, 2, false},
        DeletionCase{"WriteFails", {{1, "u1"}, {2, "u2"}}, {}, {}, {"u1"}, kListed, 1, false},
        DeletionCase{"ListingFailed", {{1, "u1"}}, {}, {}, {}, kListingFailed, 1, false},
        DeletionCase{"ListingFailedEmpty", {}, {}, {}, {}, kListingFailed, 0, false},
        // Passed over unread, it is in the new store all the same.
        DeletionCase{
            "PresentButUnreadable", {{1, "u1"}, {2, "u2"}}, {2}, {"u2"}, {}, kListed, 1, true},
        DeletionCase{
            "UidlListingFailed", {{1, "u1"}, {2, "u2"}}, {}, {"u1"}, {}, kListed, 1, false, true}),
    [](const ::testing::TestParamInfo<DeletionCase>& info) { return info.param.name; });

// A name that is not a single folder below mail/ gives 0 before anything is
// touched: no store opened, no template copied, no file deleted. Folders the
// escaping names point to exist, so a copy there would succeed.
struct AccountCase {
  const char* label;
  const char* account;
  bool accepted;
};

void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.label; }

class AccountNames : public MigrationDriverTest,
                     public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AccountNames, OnlySingleFolderNamesAreMigrated) {
  const AccountCase& c = GetParam();
  fs::create_directories(MailFolder() / "a" / "b");
  fs::create_directories(m_folder.Path() / "x");
  // The name stands for characters of the ANSI code page; its folder is
  // spelt as the file system spells those characters.
  const fs::path folder =
      c.accepted ? MailFolder() / fs::u8path(AnsiToUtf8(c.account)) : fs::path();
  if (c.accepted) fs::create_directories(folder);
  const auto before = SnapshotTree(m_folder.Path());
  source.AddMessage(1, "u1");
  const int32_t written = Migrate(c.account);
  if (c.accepted) {
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(fs::exists(folder / "mail.004"));
  } else {
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(source.openedPaths.empty());
    EXPECT_TRUE(target.openedPaths.empty());
    EXPECT_EQ(SnapshotTree(m_folder.Path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountNames,
    ::testing::Values(AccountCase{"Null", nullptr, false}, AccountCase{"Empty", "", false},
                      AccountCase{"Dot", ".", false}, AccountCase{"DotDot", "..", false},
                      AccountCase{"ParentThenFolder", "../x", false},
                      AccountCase{"Slash", "a/b", false}, AccountCase{"Backslash", "a\\b", false},
                      AccountCase{"Colon", "c:", false}, AccountCase{"Tab", "a\tb", false},
                      AccountCase{"LineFeed", "acct\n", false},
                      AccountCase{"Delete", "a\x7f", false},
                      AccountCase{"Blank", "my account", true},
#if !defined(_WIN32)  // Windows drops trailing dots
                      AccountCase{"ThreeDots", "...", true},
#endif
#if MAILMIGRATE_ANSI_CODEPAGE == 1252
                      AccountCase{"HighBytes", "j\xf6rg", true},
#endif
                      AccountCase{"LeadingDash", "-x", true}),
    [](const ::testing::TestParamInfo<AccountCase>& info) { return info.param.label; });

// What the stores tell of a problem becomes the record's reason: the first
// problem met, in the order open source, open target, listing, rows, writes,
// proof, delete.
struct ProblemCase {
  const char* name;
  std::function<void(FakeSourceStore&, FakeTargetStore&, const fs::path& account)> arrange;
  OutcomeReason reason;
  bool retryable;
  AccountOutcome::LegacyStore legacy;
  int64_t written;
  int64_t unreadable;
  std::string detail;  // the record's detail, when not empty
  int64_t page = -1;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class OutcomeOfAProblem : public MigrationDriverTest,
                          public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(OutcomeOfAProblem, NamesTheFirstProblemInTheRecord) {
  const ProblemCase& c = GetParam();
  source.AddMessage(1, "u1");
  source.AddMessage(2, "u2");
  c.arrange(source, target, AccountFolder());
  AccountOutcome outcome;
  EXPECT_EQ(Migrate(MigrationMode::kMigrate, outcome), c.written);
  EXPECT_EQ(outcome.problem.reason, c.reason) << OutcomeReasonCode(outcome.problem.reason);
  EXPECT_EQ(OutcomeReasonRetryable(outcome.problem.reason), c.retryable);
  EXPECT_EQ(outcome.legacyStore, c.legacy);
  EXPECT_EQ(outcome.finished, c.legacy != AccountOutcome::LegacyStore::kKept);
  EXPECT_EQ(outcome.written, c.written);
  EXPECT_EQ(outcome.unreadable, c.unreadable);
  EXPECT_EQ(outcome.problem.page, c.page);
  if (!c.detail.empty()) {
    EXPECT_EQ(outcome.problem.detail, c.detail);
  }
  EXPECT_EQ(outcome.account, "acct");
  EXPECT_EQ(outcome.libraryVersion, MAILMIGRATE_VERSION);
  // The record says the same.
  AccountOutcome record;
  ASSERT_TRUE(ReadRecord(record));
  EXPECT_EQ(FormatOutcomeRecord(record), FormatOutcomeRecord(outcome));
}

const OutcomeProblem kDamagedPage{OutcomeReason::kLegacyDamaged, "", 37, ""};

using Legacy = AccountOutcome::LegacyStore;

INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeOfAProblem,
    ::testing::Values(ProblemCase{"Finished", [](auto&, auto&, auto&) {}, OutcomeReason::kNone,
                                  false, Legacy::kDeleted, 2, 0, ""},
                      ProblemCase{"WrongPassword",
                                  [](FakeSourceStore& s, auto&, auto&) {
                                    s.openResult = false;
                                    s.firstProblem = {OutcomeReason::kWrongPassword, "", -1, ""};
                                  },
                                  OutcomeReason::kWrongPassword, false, Legacy::kKept, 0, 0, ""},
                      ProblemCase{"LegacyHeld",
                                  [](FakeSourceStore& s, auto&, auto&) {
                                    s.openResult = false;
                                    s.firstProblem = {OutcomeReason::kLegacyHeld, "", -1, ""};
                                  },
                                  OutcomeReason::kLegacyHeld, true, Legacy::kKept, 0, 0, ""},
                      ProblemCase{"SourceSaysNothing",
                                  [](FakeSourceStore& s, auto&, auto&) { s.openResult = false; },
                                  OutcomeReason::kLegacyUnopenable, false, Legacy::kKept, 0, 0, ""},
                      ProblemCase{"NewStoreLocked",
                                  [](auto&, FakeTargetStore& t, auto&) {
                                    t.openResult = false;
                                    t.firstProblem = {OutcomeReason::kNewStoreLocked, "", -1, ""};
                                  },
                                  OutcomeReason::kNewStoreLocked, true, Legacy::kKept, 0, 0, ""},
                      ProblemCase{"TemplateMissing",
                                  [](auto&, FakeTargetStore& t, const fs::path& account) {
                                    fs::remove(account.parent_path() / "mail.004");
                                    t.openResult = false;
                                  },
                                  OutcomeReason::kTemplateMissing, false, Legacy::kKept, 0, 0, ""},
                      ProblemCase{"NoMessageTable",
                                  [](FakeSourceStore& s, auto&, auto&) {
                                    s.listingOutcome = MailStoreOutcome::kFailed;
                                    s.firstProblem = {OutcomeReason::kNoMessageTable, "", -1, ""};
                                  },
                                  OutcomeReason::kNoMessageTable, false, Legacy::kKept, 2, 0, ""},
                      ProblemCase{"DamagedListing",
                                  [](FakeSourceStore& s, auto&, auto&) {
                                    s.listingOutcome = MailStoreOutcome::kFailed;
                                    s.firstProblem = kDamagedPage;
                                  },
                                  OutcomeReason::kLegacyDamaged, false, Legacy::kKept, 2, 0, "",
                                  37},
                      ProblemCase{"CountDisagrees",
                                  [](FakeSourceStore& s, auto&, auto&) { s.countedRowCount = 3; },
                                  OutcomeReason::kRowCountDisagrees, false, Legacy::kKept, 2, 0,
                                  "the listing walked 2 rows, the count says 3"},
                      ProblemCase{
                          "RowUnreadable",
                          [](FakeSourceStore& s, auto&, auto&) {
                            s.messages.erase(2);
                            s.readProblems[2] = {OutcomeReason::kRowUnreadable, "", -1, "f_date"};
                          },
                          OutcomeReason::kRowUnreadable, false, Legacy::kKept, 1, 1,
                          "1 row cannot be read exactly"},
                      ProblemCase{
                          "RowOnADamagedPage",
                          [](FakeSourceStore& s, auto&, auto&) {
                            s.finishProblems[1] = kDamagedPage;
                            s.finishProblems[2] = {OutcomeReason::kRowUnreadable, "", -1, "f_size"};
                          },
                          OutcomeReason::kLegacyDamaged, false, Legacy::kKept, 0, 2,
                          "2 rows cannot be read exactly", 37},
                      ProblemCase{"DiskFull",
                                  [](auto&, FakeTargetStore& t, auto&) {
                                    t.failingUidls = {"u2"};
                                    t.firstProblem = {OutcomeReason::kNewStoreFull, "", -1, ""};
                                  },
                                  OutcomeReason::kNewStoreFull, false, Legacy::kKept, 1, 0, ""},
                      ProblemCase{"WriteFailsSilently",
                                  [](auto&, FakeTargetStore& t, auto&) { t.failingUidls = {"u2"}; },
                                  OutcomeReason::kNewStoreIoError, true, Legacy::kKept, 1, 0,
                                  "a write failed"},
                      ProblemCase{"CommitFails",
                                  [](auto&, FakeTargetStore& t, auto&) { t.flushResult = false; },
                                  OutcomeReason::kNewStoreIoError, true, Legacy::kKept, 2, 0, ""},
                      ProblemCase{"OutOfMemory",
                                  [](auto&, FakeTargetStore& t, auto&) { t.throwAtWrite = 1; },
                                  OutcomeReason::kOutOfMemory, true, Legacy::kKept, 1, 0, ""},
                      ProblemCase{"NotAllArrived",
                                  [](auto&, FakeTargetStore& t, auto&) { t.losingUidls = {"u2"}; },
                                  OutcomeReason::kNotAllArrived, true, Legacy::kKept, 2, 0, ""},
                      // A folder where mail.003 was is not deleted as a file is.
                      ProblemCase{"LegacyNotDeleted",
                                  [](FakeSourceStore& s, auto&, const fs::path& account) {
                                    s.onClose = [account] {
                                      if (fs::is_directory(account / "mail.003")) return;
                                      fs::remove(account / "mail.003");
                                      fs::create_directory(account / "mail.003");
                                    };
                                  },
                                  OutcomeReason::kLegacyNotDeleted, false, Legacy::kKept, 2, 0,
                                  "DeleteFileW failed with error 5"},
                      // No mail.003: nothing to do, whatever else is missing.
                      ProblemCase{"LegacyAbsent",
                                  [](FakeSourceStore& s, auto&, const fs::path& account) {
                                    fs::remove(account / "mail.003");
                                    s.openResult = false;
                                  },
                                  OutcomeReason::kNone, false, Legacy::kAbsent, 0, 0, ""},
                      ProblemCase{
                          "NothingAtAll",
                          [](FakeSourceStore& s, FakeTargetStore& t, const fs::path& account) {
                            fs::remove(account / "mail.003");
                            fs::remove(account.parent_path() / "mail.004");
                            s.openResult = false;
                            t.openResult = false;
                          },
                          OutcomeReason::kNone, false, Legacy::kAbsent, 0, 0, ""}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

// The counts on a legacy store of every kind of row: messages with UIDLs of
// their own (one the new store holds, one unreadable), repeats of one
// content, UIDLs two messages share, and an unreadable message without a
// UIDL.
class OutcomeCounts : public MigrationDriverTest {
 protected:
  void SetUp() override {
    MigrationDriverTest::SetUp();
    source.AddMessage(1, "u1");  // held by its UIDL: passed over
    source.AddMessage(2, "u2");
    source.AddMessage(3, "");
    source.AddMessage(4, "");  // 3 again: refused as present
    source.messages[4] = [this](MailRecord& record) { source.messages[3](record); };
    source.AddMessage(5, "shared");
    source.AddMessage(6, "shared");
    source.AddMessage(7, "u7");  // unreadable
    source.AddMessage(8, "");    // unreadable
    source.messages.erase(7);
    source.readProblems[7] = {OutcomeReason::kRowUnreadable, "not a whole number", -1, "f_date"};
    source.finishProblems[8] = {OutcomeReason::kRowUnreadable, "", -1, "f_mimetext"};
    target.AddPresent(source.RecordOf(1));
  }

  static void ExpectCounts(const AccountOutcome& outcome) {
    EXPECT_EQ(outcome.listed, 8);
    EXPECT_EQ(outcome.counted, -1);
    // u1, u2, u7; the contents of 3, 5 and 6; row 8 on its own.
    EXPECT_EQ(outcome.distinct, 7);
    EXPECT_EQ(outcome.held, 2);
    EXPECT_EQ(outcome.written, 4);
    EXPECT_EQ(outcome.unreadable, 2);
    ASSERT_EQ(outcome.unreadableRows.size(), 2u);
    EXPECT_EQ(outcome.unreadableRows[0].id, 7);
    EXPECT_EQ(outcome.unreadableRows[0].column, "f_date");
    EXPECT_EQ(outcome.unreadableRows[0].why, "not a whole number");
    EXPECT_EQ(outcome.unreadableRows[1].id, 8);
    EXPECT_EQ(outcome.unreadableRows[1].column, "f_mimetext");
    EXPECT_EQ(outcome.problem.reason, OutcomeReason::kRowUnreadable);
    EXPECT_EQ(outcome.problem.detail, "2 rows cannot be read exactly");
    EXPECT_EQ(outcome.legacyStore, AccountOutcome::LegacyStore::kKept);
  }
};

TEST_F(OutcomeCounts, CountsEachRowByTheIdentityTheNewStoreUses) {
  AccountOutcome outcome;
  EXPECT_EQ(Migrate(MigrationMode::kMigrate, outcome), 4);
  ExpectCounts(outcome);
}

// A check writes nothing anywhere and predicts what the migration after it
// reports: first with no new store yet (the template's empty one), then
// against the new store the migration left.
TEST_F(OutcomeCounts, ACheckWritesNothingAndPredictsTheMigration) {
  WriteFile(AccountFolder() / "mailmigrate.json", "an earlier record");
  for (const bool newStoreThere : {false, true}) {
    SCOPED_TRACE(newStoreThere ? "new store there" : "no new store");
    if (newStoreThere) {
      WriteFile(NewStoreFile(), "earlier messages");
    } else {
      fs::remove(NewStoreFile());
    }
    FakeTargetStore checked = target;
    const auto before = SnapshotTree(m_folder.Path());
    AccountOutcome check;
    EXPECT_EQ(MigrateAccount("acct", m_folder.Directory(), source, checked, &check,
                             MigrationMode::kCheck),
              0);
    EXPECT_EQ(SnapshotTree(m_folder.Path()), before);
    EXPECT_TRUE(checked.openedPaths.empty());
    EXPECT_EQ(checked.openedForReading.size(), newStoreThere ? 1u : 0u);
    EXPECT_EQ(checked.writeCalls, 0);
    if (newStoreThere) {
      ExpectCounts(check);
    } else {
      // Without a new store nothing is held: u1 would be written as well.
      EXPECT_EQ(check.held, 1);
      EXPECT_EQ(check.written, 5);
    }
  }
  AccountOutcome check;
  MigrateAccount("acct", m_folder.Directory(), source, target, &check, MigrationMode::kCheck);
  AccountOutcome migration;
  Migrate(MigrationMode::kMigrate, migration);
  for (AccountOutcome* outcome : {&check, &migration}) {
    outcome->startedUnixSeconds = 0;
    outcome->seconds = 0;
  }
  EXPECT_EQ(FormatOutcomeRecord(check), FormatOutcomeRecord(migration));
}

// A check of a complete migration says mail.003 would go, and a check
// without a template or new store says what the migration would say.
TEST_F(MigrationDriverTest, ACheckTellsWhetherTheLegacyFileWouldGo) {
  struct Case {
    const char* name;
    bool templateThere;
    bool unreadable;
    AccountOutcome::LegacyStore legacy;
    OutcomeReason reason;
  };
  const Case cases[] = {
      {"complete", true, false, Legacy::kDeleted, OutcomeReason::kNone},
      {"unreadable row", true, true, Legacy::kKept, OutcomeReason::kRowUnreadable},
      {"no template", false, false, Legacy::kKept, OutcomeReason::kTemplateMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteFile(folder.Path() / "mail" / "acct" / "mail.003", "legacy");
    if (c.templateThere) WriteFile(folder.Path() / "mail" / "mail.004", "template");
    FakeSourceStore source;
    FakeTargetStore target;
    source.AddMessage(1, "u1");
    source.AddMessage(2, "u2");
    if (c.unreadable) source.messages.erase(2);
    const auto before = SnapshotTree(folder.Path());
    AccountOutcome outcome;
    MigrateAccount("acct", folder.Directory(), source, target, &outcome, MigrationMode::kCheck);
    EXPECT_EQ(SnapshotTree(folder.Path()), before);
    EXPECT_EQ(outcome.legacyStore, c.legacy);
    EXPECT_EQ(outcome.finished, c.legacy == Legacy::kDeleted);
    EXPECT_EQ(outcome.problem.reason, c.reason);
    EXPECT_TRUE(target.openedPaths.empty());
    EXPECT_TRUE(target.openedForReading.empty());
  }
}

// The record: made by the first call, replaced by the next, never left half
// written, and no temporary file stays beside it.
TEST_F(MigrationDriverTest, WritesAndReplacesTheRecord) {
  source.AddMessage(1, "u1");
  target.failingUidls = {"u1"};
  EXPECT_EQ(Migrate(), 0);
  AccountOutcome first;
  ASSERT_TRUE(ReadRecord(first));
  EXPECT_FALSE(first.finished);
  EXPECT_EQ(first.problem.reason, OutcomeReason::kNewStoreIoError);
  target.failingUidls.clear();
  EXPECT_EQ(Migrate(), 1);
  AccountOutcome second;
  ASSERT_TRUE(ReadRecord(second));
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.legacyStore, Legacy::kDeleted);
  EXPECT_EQ(second.written, 1);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(AccountFolder())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"mail.004", kOutcomeRecordName}));
  const std::string text = ReadFile(RecordFile());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line
}

// A record that cannot be written (here a folder has its name) changes
// nothing else: the messages are written, counted, and mail.003 goes.
TEST_F(MigrationDriverTest, AnUnwritableRecordChangesNothingElse) {
  source.AddMessage(1, "u1");
  fs::create_directories(RecordFile());
  AccountOutcome outcome;
  EXPECT_EQ(Migrate(MigrationMode::kMigrate, outcome), 1);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(fs::exists(LegacyFile()));
  EXPECT_TRUE(fs::is_directory(RecordFile()));
  EXPECT_EQ(std::distance(fs::directory_iterator(AccountFolder()), fs::directory_iterator()), 2);
}

// No record where no account folder is, nor for a refused name.
TEST_F(MigrationDriverTest, WritesNoRecordWithoutAnAccountFolder) {
  target.openResult = false;
  source.openResult = false;
  for (const char* account : {"nobody", "..", "a/b"}) {
    SCOPED_TRACE(account);
    const auto before = SnapshotTree(m_folder.Path());
    MigrateAccount(account, m_folder.Directory(), source, target);
    EXPECT_EQ(SnapshotTree(m_folder.Path()), before);
  }
}

// Windows takes no '"' in a folder name.
#if !defined(_WIN32) && MAILMIGRATE_ANSI_CODEPAGE == 1252
// An account named in the ANSI code page (Windows-1252 here), not in UTF-8,
// whose folder the file system spells in UTF-8: the record holds the name as
// UTF-8 and stays valid JSON.
TEST_F(MigrationDriverTest, TheRecordIsUtf8WhateverTheFolderName) {
  const std::string account = "j\xf6rg \"q\"";
  const fs::path folder = MailFolder() / "j\xc3\xb6rg \"q\"";
  WriteFile(folder / "mail.003", "legacy");
  source.AddMessage(1, "u1");
  EXPECT_EQ(MigrateAccount(account.c_str(), m_folder.Directory(), source, target), 1);
  const fs::path record = folder / kOutcomeRecordName;
  AccountOutcome read;
  ASSERT_TRUE(ReadOutcomeRecord(record.string(), read));
  EXPECT_EQ(read.account, "j\xc3\xb6rg \"q\"");
  // A second parser, which refuses bytes that are not UTF-8, where one is installed.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's one thread
  if (std::system("node --version > /dev/null 2>&1") == 0) {
    // The record goes in on standard input: node spells its arguments in UTF-8.
    const std::string command =
        "node -e 'const t = new TextDecoder(\"utf-8\", {fatal: true}).decode("
        "require(\"fs\").readFileSync(0)); "
        "process.exit(JSON.parse(t).account === \"j\\u00f6rg \\\"q\\\"\" ? 0 : 1)' < '" +
        record.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);  // NOLINT(concurrency-mt-unsafe)
  }
}
#endif

#if MAILMIGRATE_ANSI_CODEPAGE == 1252
// A name whose ANSI bytes happen to be UTF-8 as well stands for its ANSI
// characters: "J\xC3\xB6rg" is "J\u00C3\u00B6rg", in its folder's name and in
// the record.
TEST_F(MigrationDriverTest, AnAnsiNameThatLooksLikeUtf8NamesItsAnsiCharacters) {
  const fs::path folder = MailFolder() / fs::u8path("J\xC3\x83\xC2\xB6rg");
  WriteFile(folder / "mail.003", "legacy");
  source.AddMessage(1, "u1");
  EXPECT_EQ(MigrateAccount("J\xC3\xB6rg", m_folder.Directory(), source, target), 1);
  AccountOutcome read;
  ASSERT_TRUE(ReadOutcomeRecord((folder / kOutcomeRecordName).u8string(), read));
  EXPECT_EQ(read.account, "J\xC3\x83\xC2\xB6rg");
  EXPECT_FALSE(fs::exists(folder / "mail.003"));
}
#endif

// kSetAside: mail.003 goes to a set-aside name only when the rows that
// cannot be read are all that keeps it, and every message that was read is
// in the new store; a set-aside name that is taken is never replaced.
struct SetAsideCase {
  const char* name;
  std::function<void(FakeSourceStore&, FakeTargetStore&)> arrange;
  int takenNames;      // set-aside names taken already (0 ... 9)
  const char* result;  // the name mail.003 went to; "" when kept, "-" when deleted
};

void PrintTo(const SetAsideCase& c, std::ostream* os) { *os << c.name; }

class SetAsideMode : public MigrationDriverTest,
                     public ::testing::WithParamInterface<SetAsideCase> {};

std::string SetAsideName(int n) {
  return n == 1 ? "mail.003.set-aside" : "mail.003.set-aside-" + std::to_string(n);
}

TEST_P(SetAsideMode, SetsAsideOnlyWhatCannotBeRead) {
  const SetAsideCase& c = GetParam();
  for (int id = 1; id <= 3; ++id) source.AddMessage(id, "u" + std::to_string(id));
  c.arrange(source, target);
  for (int n = 1; n <= c.takenNames; ++n) WriteFile(AccountFolder() / SetAsideName(n), "earlier");
  AccountOutcome outcome;
  Migrate(MigrationMode::kSetAside, outcome);
  for (int n = 1; n <= c.takenNames; ++n) {
    EXPECT_EQ(ReadFile(AccountFolder() / SetAsideName(n)), "earlier");
  }
  const std::string result = c.result;
  if (result == "-") {
    EXPECT_FALSE(fs::exists(LegacyFile()));
    EXPECT_EQ(outcome.legacyStore, Legacy::kDeleted);
  } else if (result.empty()) {
    EXPECT_EQ(ReadFile(LegacyFile()), "legacy");
    EXPECT_EQ(outcome.legacyStore, Legacy::kKept);
    EXPECT_FALSE(outcome.finished);
  } else {
    EXPECT_FALSE(fs::exists(LegacyFile()));
    EXPECT_EQ(ReadFile(AccountFolder() / result), "legacy");
    EXPECT_EQ(outcome.legacyStore, Legacy::kSetAside);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.setAsideAs, result);
    EXPECT_NE(outcome.problem.reason, OutcomeReason::kNone);  // it tells why
    // The why beside the kept file, as in the record.
    AccountOutcome beside;
    ASSERT_TRUE(ReadOutcomeRecord((AccountFolder() / (result + ".json")).string(), beside));
    EXPECT_EQ(FormatOutcomeRecord(beside), FormatOutcomeRecord(outcome));
    AccountOutcome record;
    ASSERT_TRUE(ReadRecord(record));
    EXPECT_EQ(FormatOutcomeRecord(record), FormatOutcomeRecord(outcome));
  }
}

void UnreadableSecond(FakeSourceStore& s, FakeTargetStore&) { s.messages.erase(2); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SetAsideMode,
    ::testing::Values(
        SetAsideCase{"Complete", [](auto&, auto&) {}, 0, "-"},
        SetAsideCase{"UnreadableRow", UnreadableSecond, 0, "mail.003.set-aside"},
        SetAsideCase{"DamagedPage",
                     [](FakeSourceStore& s, auto&) { s.finishProblems[2] = kDamagedPage; }, 0,
                     "mail.003.set-aside"},
        SetAsideCase{"CountDisagrees", [](FakeSourceStore& s, auto&) { s.countedRowCount = 4; }, 0,
                     "mail.003.set-aside"},
        SetAsideCase{"NameTaken", UnreadableSecond, 1, "mail.003.set-aside-2"},
        SetAsideCase{"EightNamesTaken", UnreadableSecond, 8, "mail.003.set-aside-9"},
        SetAsideCase{"EveryNameTaken", UnreadableSecond, 9, ""},
        SetAsideCase{"AlsoAWriteFailed",
                     [](FakeSourceStore& s, FakeTargetStore& t) {
                       s.messages.erase(2);
                       t.failingUidls = {"u3"};
                     },
                     0, ""},
        SetAsideCase{"AReadMessageIsLost",
                     [](FakeSourceStore& s, FakeTargetStore& t) {
                       s.messages.erase(2);
                       t.losingUidls = {"u3"};
                     },
                     0, ""},
        SetAsideCase{"NewStoreLocked",
                     [](FakeSourceStore& s, FakeTargetStore& t) {
                       s.messages.erase(2);
                       t.openResult = false;
                     },
                     0, ""},
        SetAsideCase{"WrongPassword",
                     [](FakeSourceStore& s, auto&) {
                       s.openResult = false;
                       s.firstProblem = {OutcomeReason::kWrongPassword, "", -1, ""};
                     },
                     0, ""}),
    [](const ::testing::TestParamInfo<SetAsideCase>& info) { return info.param.name; });

// A set-aside file found in the folder is named by every later record.
TEST_F(MigrationDriverTest, TheRecordNamesASetAsideFileItFinds) {
  WriteFile(AccountFolder() / "mail.003.set-aside-3", "earlier");
  source.AddMessage(1, "u1");
  AccountOutcome outcome;
  Migrate(MigrationMode::kMigrate, outcome);
  EXPECT_EQ(outcome.setAsideAs, "mail.003.set-aside-3");
  EXPECT_EQ(outcome.legacyStore, Legacy::kDeleted);
}

// The record lists the first unreadable rows in listing order, whichever
// half of the read failed, and says when there were more; rows the listing
// walked without giving their id count as unreadable rows without an id.
TEST_F(MigrationDriverTest, ListsTheFirstUnreadableRowsInListingOrder) {
  const int32_t rows = static_cast<int32_t>(AccountOutcome::kMaxListedRows) + 5;
  for (int32_t id = 1; id <= rows; ++id) {
    source.AddMessage(id, "u" + std::to_string(id));
    if (id % 2 == 0) {
      source.messages.erase(id);
    } else {
      source.finishProblems[id] = {OutcomeReason::kRowUnreadable, "", -1, "f_tag"};
    }
  }
  AccountOutcome outcome;
  Migrate(MigrationMode::kMigrate, outcome);
  EXPECT_EQ(outcome.unreadable, rows);
  ASSERT_EQ(outcome.unreadableRows.size(), AccountOutcome::kMaxListedRows);
  for (size_t n = 0; n < outcome.unreadableRows.size(); ++n) {
    EXPECT_EQ(outcome.unreadableRows[n].id, static_cast<int32_t>(n) + 1);
  }
  EXPECT_NE(FormatOutcomeRecord(outcome).find("\"unreadable_rows_cut\":true"), std::string::npos);

  FakeSourceStore walked;
  walked.AddMessage(1, "u1");
  walked.listedRowCount = 2;
  WriteFile(LegacyFile(), "legacy");
  MigrateAccount("acct", m_folder.Directory(), walked, target, &outcome);
  EXPECT_EQ(outcome.listed, 2);
  EXPECT_EQ(outcome.distinct, 2);
  EXPECT_EQ(outcome.unreadable, 1);
  ASSERT_EQ(outcome.unreadableRows.size(), 1u);
  EXPECT_FALSE(outcome.unreadableRows[0].idKnown);
  EXPECT_EQ(outcome.legacyStore, Legacy::kKept);
}

}  // namespace
