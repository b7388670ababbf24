#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "migration/MigrationDriver.h"
#include "tests/common/TempFolder.h"
#include "tests/migration/FakeMailStores.h"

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
  if (c.accepted) fs::create_directories(MailFolder() / c.account);
  const auto before = SnapshotTree(m_folder.Path());
  source.AddMessage(1, "u1");
  const int32_t written = Migrate(c.account);
  if (c.accepted) {
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(fs::exists(MailFolder() / c.account / "mail.004"));
  } else {
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(source.openedPaths.empty());
    EXPECT_TRUE(target.openedPaths.empty());
    EXPECT_EQ(SnapshotTree(m_folder.Path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountNames,
    ::testing::Values(
        AccountCase{"Null", nullptr, false}, AccountCase{"Empty", "", false},
        AccountCase{"Dot", ".", false}, AccountCase{"DotDot", "..", false},
        AccountCase{"ParentThenFolder", "../x", false}, AccountCase{"Slash", "a/b", false},
        AccountCase{"Backslash", "a\\b", false}, AccountCase{"Colon", "c:", false},
        AccountCase{"Tab", "a\tb", false}, AccountCase{"LineFeed", "acct\n", false},
        AccountCase{"Delete", "a\x7f", false}, AccountCase{"Blank", "my account", true},
#if !defined(_WIN32)  // Windows drops trailing dots and spells names in its code page
        AccountCase{"ThreeDots", "...", true}, AccountCase{"HighBytes", "j\xc3\xb6rg", true},
#endif
        AccountCase{"LeadingDash", "-x", true}),
    [](const ::testing::TestParamInfo<AccountCase>& info) { return info.param.label; });

}  // namespace
