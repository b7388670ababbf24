#ifndef MAILMIGRATE_TESTS_MIGRATION_FAKEMAILSTORES_H
#define MAILMIGRATE_TESTS_MIGRATION_FAKEMAILSTORES_H

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "migration/MailStore.h"
#include "migration/MessageDigest.h"

// A fetched message whose Finish fails for `problem`.
class FakeFailingFetch : public CFetchedMail {
 public:
  explicit FakeFailingFetch(OutcomeProblem problem) : m_problem(std::move(problem)) {}
  bool Finish(MailRecord&) override { return false; }
  size_t Bytes() const override { return 0; }
  OutcomeProblem FinishProblem() const override { return m_problem; }

 private:
  OutcomeProblem m_problem;
};

// A legacy store in memory. ReadMail fills the record through the message's
// fill function, which sets only the members it chooses, as a store that
// leaves members of NULL columns alone does. An id without a message is
// listed but cannot be read (LastReadProblem: its readProblems entry); an id
// of finishProblems is fetched, and then its Finish fails for that problem.
// FirstProblem, ListedRowCount and CountedRowCount tell what they are set to.
class FakeSourceStore : public CMailStore {
 public:
  bool openResult = true;
  OutcomeProblem firstProblem;
  std::map<int32_t, OutcomeProblem> readProblems;
  std::map<int32_t, OutcomeProblem> finishProblems;
  int64_t listedRowCount = -1;
  int64_t countedRowCount = -1;
  std::vector<int32_t> listedIds;
  MailStoreOutcome listingOutcome = MailStoreOutcome::kDone;
  std::vector<MailUidl> listedUidls;
  bool uidlListingResult = true;
  std::map<int32_t, std::function<void(MailRecord&)>> messages;
  std::function<void()> onClose;  // called at every Close

  std::vector<std::string> openedPaths;
  std::vector<int32_t> readIds;
  int uidlListings = 0;
  int closeCount = 0;

  // A readable message that sets its UIDL and a subject of its own, listed
  // with its UIDL: messages of different ids differ in content.
  void AddMessage(int32_t id, const std::string& uidl) {
    listedIds.push_back(id);
    listedUidls.push_back({id, uidl});
    messages[id] = [id, uidl](MailRecord& record) {
      record.f_id = id;
      record.f_uidl = uidl;
      record.f_subject = "message " + std::to_string(id);
    };
  }

  // The record ReadMail gives for `id`, as a fresh record.
  MailRecord RecordOf(int32_t id) const {
    MailRecord record;
    messages.at(id)(record);
    return record;
  }

  bool Open(const char* path) override {
    openedPaths.push_back(path);
    return openResult;
  }
  bool Close() override {
    ++closeCount;
    if (onClose) onClose();
    return true;
  }
  int32_t GetMailIds(std::vector<int32_t>& ids) override {
    ids.insert(ids.end(), listedIds.begin(), listedIds.end());
    m_lastOutcome = listingOutcome;
    return static_cast<int32_t>(ids.size());
  }
  bool GetMailUidls(std::vector<MailUidl>& uidls) override {
    ++uidlListings;
    uidls.insert(uidls.end(), listedUidls.begin(), listedUidls.end());
    return uidlListingResult;
  }
  bool ReadMail(int32_t id, MailRecord& record) override {
    readIds.push_back(id);
    m_lastReadProblem = OutcomeProblem();
    const auto message = messages.find(id);
    if (message == messages.end()) {
      const auto problem = readProblems.find(id);
      if (problem != readProblems.end()) m_lastReadProblem = problem->second;
      return false;
    }
    message->second(record);
    return true;
  }
  std::unique_ptr<CFetchedMail> FetchMail(int32_t id) override {
    const auto problem = finishProblems.find(id);
    if (problem == finishProblems.end()) return CMailStore::FetchMail(id);
    readIds.push_back(id);
    m_lastReadProblem = OutcomeProblem();
    return std::unique_ptr<CFetchedMail>(new FakeFailingFetch(problem->second));
  }
  bool WriteMail(const MailRecord&) override {
    m_lastOutcome = MailStoreOutcome::kFailed;
    return false;
  }
  MailStoreOutcome LastOutcome() const override { return m_lastOutcome; }
  OutcomeProblem FirstProblem() const override { return firstProblem; }
  OutcomeProblem LastReadProblem() const override { return m_lastReadProblem; }
  int64_t ListedRowCount() const override { return listedRowCount; }
  int64_t CountedRowCount() const override { return countedRowCount; }

 private:
  MailStoreOutcome m_lastOutcome = MailStoreOutcome::kFailed;
  OutcomeProblem m_lastReadProblem;
};

// A new store in memory that recognises messages as the SQLite store does:
// by UIDL, or by content for empty UIDLs and the UIDLs it is told are shared.
// It fails the UIDLs it is told to fail, can run out of memory at a chosen
// write, and can lose the messages of chosen UIDLs while reporting them
// written (they are gone when it is opened again). FirstProblem tells what it
// is set to; Flush gives flushResult. OpenForReading is counted apart from
// Open, and a write after it (not after an Open) is counted as a fault.
// Each write notes the digest it was handed with (givenDigests; none for
// WriteMail), and the store takes its own all the same.
class FakeTargetStore : public CMailStore {
 public:
  bool openResult = true;
  OutcomeProblem firstProblem;
  bool flushResult = true;
  std::vector<std::string> openedForReading;
  int writesWhileReadOnly = 0;
  std::set<std::string> presentUidls;
  std::set<MessageDigest> presentContents;
  std::set<std::string> failingUidls;
  std::set<std::string> losingUidls;
  int throwAtWrite = -1;  // 0-based number of the WriteMail call that throws

  std::vector<std::string> openedPaths;
  std::vector<MailRecord> written;
  std::vector<MailRecord> offered;  // every record written or refused, in order
  std::vector<std::optional<MessageDigest>> givenDigests;  // one per record offered
  std::unordered_set<std::string> sharedUidls;
  bool everyRecordByContent = false;
  int writeCalls = 0;
  int closeCount = 0;

  bool OpenForReading(const char* path) override {
    openedForReading.push_back(path);
    m_readOnly = true;
    return openResult;
  }
  bool Open(const char* path) override {
    openedPaths.push_back(path);
    m_readOnly = false;
    m_writtenBeforeOpen = written.size();
    for (const std::string& uidl : losingUidls) presentUidls.erase(uidl);
    for (const MailRecord& record : written) {
      if (losingUidls.count(record.f_uidl) != 0) presentContents.erase(DigestOfRecord(record));
    }
    return openResult;
  }
  bool Close() override {
    ++closeCount;
    return true;
  }
  int32_t GetMailIds(std::vector<int32_t>&) override {
    m_lastOutcome = MailStoreOutcome::kFailed;
    return 0;
  }
  bool ReadMail(int32_t, MailRecord&) override { return false; }
  bool WriteMail(const MailRecord& record) override { return Write(record, std::nullopt); }
  bool WriteMailWithDigest(const MailRecord& record, const MessageDigest& digest) override {
    return Write(record, digest);
  }
  bool Write(const MailRecord& record, const std::optional<MessageDigest>& given) {
    if (m_readOnly) ++writesWhileReadOnly;
    if (writeCalls++ == throwAtWrite) throw std::bad_alloc();
    offered.push_back(record);
    givenDigests.push_back(given);
    const bool byContent =
        record.f_uidl.empty() || everyRecordByContent || sharedUidls.count(record.f_uidl) != 0;
    const MessageDigest digest = DigestOfRecord(record);
    if (byContent ? presentContents.count(digest) != 0 : presentUidls.count(record.f_uidl) != 0) {
      m_lastOutcome = MailStoreOutcome::kAlreadyPresent;
      return false;
    }
    if (failingUidls.count(record.f_uidl) != 0) {
      m_lastOutcome = MailStoreOutcome::kFailed;
      return false;
    }
    written.push_back(record);
    presentUidls.insert(record.f_uidl);
    presentContents.insert(digest);
    m_lastOutcome = MailStoreOutcome::kDone;
    return true;
  }
  MailStoreOutcome LastOutcome() const override { return m_lastOutcome; }
  void IdentifyByContent(const std::unordered_set<std::string>& shared, bool every) override {
    sharedUidls = shared;
    everyRecordByContent = every;
  }
  bool HoldsUidl(std::string_view uidl) override {
    return presentUidls.count(std::string(uidl)) != 0;
  }
  bool HoldsContent(const MessageDigest& digest) override {
    return presentContents.count(digest) != 0;
  }
  int32_t CommittedCount() const override {
    return static_cast<int32_t>(written.size() - m_writtenBeforeOpen);
  }
  bool Flush() override { return flushResult; }
  OutcomeProblem FirstProblem() const override { return firstProblem; }

  // Makes the store hold `record`'s message, as an earlier run leaves it.
  void AddPresent(const MailRecord& record) {
    presentUidls.insert(record.f_uidl);
    presentContents.insert(DigestOfRecord(record));
  }

 private:
  MailStoreOutcome m_lastOutcome = MailStoreOutcome::kFailed;
  size_t m_writtenBeforeOpen = 0;
  bool m_readOnly = false;
};

#endif  // MAILMIGRATE_TESTS_MIGRATION_FAKEMAILSTORES_H
