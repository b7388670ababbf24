#include "migration/MigrationDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "migration/AccountName.h"
#include "migration/AccountStorePaths.h"
#include "migration/BackgroundMailWriter.h"
#include "migration/FetchedMail.h"
#include "migration/MessageDigest.h"
#include "migration/OutcomeRecord.h"
#include "migration/OutcomeRecordFile.h"
#include "migration/UidlList.h"
#include "platform/kernel.h"
#include "support/BackgroundCall.h"
#include "support/FileSystem.h"
#include "support/HandOffThread.h"

namespace {

// What a migration must find in the new store before the legacy file goes:
// every listed legacy message, identified as the new store identifies it.
struct Arrivals {
  bool complete = true;      // every listed message was read, or passed over as held
  bool uidlsListed = false;  // `uidls` lines up with the listed ids
  CUidlList uidls;           // the listing's UIDL of every listed message, in line with the ids

  size_t Count() const { return uidls.Size(); }
  std::string_view Uidl(size_t index) const { return uidls.At(index); }
  std::unordered_set<std::string> sharedUidls;  // UIDLs several listed messages carry
  // Per listed message, whether it is identified by its UIDL: its UIDL is not
  // empty and no other listed message carries it. Told once, as the UIDLs are
  // listed, so that asking costs the same however many messages and shared
  // UIDLs there are (a lookup of the shared UIDLs each time grew with them).
  std::vector<bool> byUidl;
  std::vector<MessageDigest> contents;  // the messages identified by their content

  // True when message `index` of the listing is identified by its UIDL.
  bool ByUidl(size_t index) const { return uidlsListed && byUidl[index]; }
};

// Tells of each of `uidls` whether it is identified by its UIDL (`byUidl`,
// one per entry): whether its UIDL is not empty and no other entry carries
// it; the UIDLs that more than one entry carries go into `shared`. One pass
// over a hash table of the entries' positions, so that each UIDL is compared
// with the few that share its slots rather than sorted among all.
void ClassifyUidls(const CUidlList& uidls, std::unordered_set<std::string>& shared,
                   std::vector<bool>& byUidl) {
  byUidl.assign(uidls.Size(), false);
  // Open addressing with linear probing: 0 is an empty slot, else the
  // position of the first entry with that UIDL + 1. Never more than half full.
  size_t slotCount = 64;
  while (slotCount / 2 < uidls.Size()) slotCount *= 2;
  std::vector<uint32_t> slots(slotCount, 0);
  const size_t mask = slotCount - 1;
  for (size_t n = 0; n < uidls.Size(); ++n) {
    const std::string_view uidl = uidls.At(n);
    if (uidl.empty()) continue;
    size_t slot = std::hash<std::string_view>()(uidl) & mask;
    while (slots[slot] != 0 && uidls.At(slots[slot] - 1) != uidl) slot = (slot + 1) & mask;
    if (slots[slot] == 0) {
      slots[slot] = static_cast<uint32_t>(n + 1);
      byUidl[n] = true;
    } else if (byUidl[slots[slot] - 1]) {
      // The second entry with this UIDL: neither it nor any other is identified by it.
      byUidl[slots[slot] - 1] = false;
      shared.emplace(uidl);
    }
  }
}

// The ids that `ids` holds more than once.
std::unordered_set<int32_t> RepeatedIds(std::vector<int32_t> ids) {
  std::sort(ids.begin(), ids.end());
  std::unordered_set<int32_t> repeated;
  for (size_t n = 1; n < ids.size(); ++n) {
    if (ids[n] == ids[n - 1]) repeated.insert(ids[n]);
  }
  return repeated;
}

// Lists the source's UIDLs beside its ids and tells how each message is
// identified. When the UIDLs cannot be listed in line with the ids, every
// message is identified by its content and the run is incomplete.
void ListUidls(CMailStore& source, const std::vector<int32_t>& ids, Arrivals& arrivals) {
  arrivals.uidlsListed =
      source.ListUidlsInLine(ids, arrivals.uidls) && arrivals.uidls.Size() == ids.size();
  if (arrivals.uidlsListed) {
    ClassifyUidls(arrivals.uidls, arrivals.sharedUidls, arrivals.byUidl);
  } else {
    arrivals.uidls.Release();
    arrivals.complete = false;
  }
}

// The rows of one thread that could not be read exactly: where the listing
// has each of them, and the first AccountOutcome::kMaxListedRows in full.
struct RowTrouble {
  std::vector<size_t> positions;
  std::vector<std::pair<size_t, UnreadableRow>> rows;
  OutcomeProblem damage;  // the first row problem that names a damaged page

  void Add(size_t position, int32_t id, const OutcomeProblem& problem) {
    positions.push_back(position);
    if (problem.reason == OutcomeReason::kLegacyDamaged && damage.reason == OutcomeReason::kNone) {
      damage = problem;
    }
    if (rows.size() >= AccountOutcome::kMaxListedRows) return;
    UnreadableRow row;
    row.id = id;
    row.column = problem.column;
    if (!problem.detail.empty()) {
      row.why = problem.detail;
    } else if (problem.page >= 0) {
      row.why = "page " + std::to_string(problem.page) + " damaged";
    } else {
      row.why = "cannot be read";
    }
    rows.emplace_back(position, std::move(row));
  }
};

const char kNotTheListedRow[] = "not the UIDL the listing gave";

// What one run found, beside the arrivals, for the outcome.
struct RunFacts {
  std::vector<int32_t> ids;
  std::vector<bool> held;  // passed over: identified by a UIDL the target holds
  int64_t byUidl = 0;      // messages identified by a UIDL of their own
  int64_t passedOver = 0;
  int64_t listed = 0;
  int64_t counted = -1;
  int64_t idsNotRead = 0;  // rows the listing walked without giving their id
  OutcomeProblem listingProblem;
  RowTrouble reading;    // rows FetchMail failed, in listing order
  RowTrouble finishing;  // rows Finish failed (or that were not the listed row)
  bool outOfMemory = false;
  bool writeFailed = false;
  int64_t refused = 0;  // refused by the target as present already
  int64_t written = 0;

  int64_t Unreadable() const {
    return static_cast<int64_t>(reading.positions.size() + finishing.positions.size()) + idsNotRead;
  }
};

// Lists the source's messages into `facts` and `arrivals`: the ids, their
// UIDLs and the counts of the listing. Touches the source only.
void ListMessages(CMailStore& source, Arrivals& arrivals, RunFacts& facts) {
  source.GetMailIds(facts.ids);
  const bool idsListed = source.LastOutcome() == MailStoreOutcome::kDone;
  if (!idsListed) arrivals.complete = false;
  ListUidls(source, facts.ids, arrivals);
  const int64_t listed = source.ListedRowCount();
  facts.listed = listed >= 0 ? listed : static_cast<int64_t>(facts.ids.size());
  facts.counted = source.CountedRowCount();
  if (facts.listed > static_cast<int64_t>(facts.ids.size())) {
    facts.idsNotRead = facts.listed - static_cast<int64_t>(facts.ids.size());
    arrivals.complete = false;
  }
  facts.listingProblem = source.FirstProblem();
  if (facts.listingProblem.reason == OutcomeReason::kNone) {
    if (!idsListed) {
      facts.listingProblem = {OutcomeReason::kNoMessageTable, "the messages cannot be listed", -1,
                              ""};
    } else if (facts.counted >= 0 && facts.counted != facts.listed) {
      facts.listingProblem = {OutcomeReason::kRowCountDisagrees,
                              "the listing walked " + std::to_string(facts.listed) +
                                  " rows, the count says " + std::to_string(facts.counted),
                              -1, ""};
    } else if (!arrivals.uidlsListed) {
      facts.listingProblem = {OutcomeReason::kRowCountDisagrees,
                              "the UIDLs cannot be listed in line with the ids", -1, ""};
    }
  }
  if (facts.counted >= 0 && facts.counted != facts.listed) arrivals.complete = false;
}

// Tells `target` how to recognise each listed message, and finds the
// messages `holder` (null: an empty store) holds by their UIDL, which are
// passed over unread.
void FindHeldMessages(CMailStore& target, CMailStore* holder, const Arrivals& arrivals,
                      RunFacts& facts) {
  target.IdentifyByContent(arrivals.sharedUidls, !arrivals.uidlsListed);
  // The rows of an id listed more than once are all read, in listing order,
  // so that the source can tell them apart.
  const std::unordered_set<int32_t> repeated = RepeatedIds(facts.ids);
  facts.held.assign(facts.ids.size(), false);
  std::vector<bool> ask(facts.ids.size(), false);
  for (size_t n = 0; n < facts.ids.size(); ++n) {
    if (!arrivals.ByUidl(n)) continue;
    ++facts.byUidl;
    ask[n] = repeated.count(facts.ids[n]) == 0;
  }
  if (holder != nullptr && arrivals.uidlsListed) {
    holder->HoldsUidls(arrivals.uidls, ask, facts.held);
  }
  for (size_t n = 0; n < facts.ids.size(); ++n) {
    if (facts.held[n]) ++facts.passedOver;
  }
}

// One message on its way from the source's reading to the writer: where the
// listing has it, and its fetched values.
struct FetchedMessage {
  size_t position = 0;
  int32_t id = 0;
  std::unique_ptr<CFetchedMail> mail;
};

size_t FetchedBytes(const FetchedMessage& message) {
  return message.mail ? message.mail->Bytes() : 0;
}

// Makes fetched messages into records and hands them to the writer, on a
// thread of its own, so that the reading thread only reads. Until Finish its
// members are the thread's own.
class CMessageFinisher {
 public:
  static constexpr HandOffBounds kBounds{256, 1u << 20, 16, 256u << 10};

  // `byContent`: how many of the messages to be put are identified by their
  // content, the room their digests are given at once.
  CMessageFinisher(const Arrivals& arrivals, CBackgroundMailWriter& writer, size_t byContent)
      : m_arrivals(arrivals),
        m_writer(writer),
        m_queue([this](FetchedMessage& message) { return Finish(message); }, FetchedBytes,
                kBounds) {
    m_contents.reserve(byContent);
  }

  // False once the writer took no more records.
  bool Put(FetchedMessage&& message) { return m_queue.Put(std::move(message)); }
  // Returns when every message put was handed to the writer or dropped.
  void Finish() { m_queue.Finish(); }

  // After Finish: whether every message was finished as listed, whether the
  // finishing ended early (out of memory), the digests of the messages
  // identified by their content, and the rows that could not be finished.
  bool Complete() const { return m_complete && !m_queue.Ended(); }
  bool Ended() const { return m_queue.Ended(); }
  std::vector<MessageDigest>& Contents() { return m_contents; }
  RowTrouble& Trouble() { return m_trouble; }

 private:
  bool Finish(FetchedMessage& message) {
    // A store fills only the members whose columns hold a value: each
    // message starts from a fresh record so nothing of another is carried.
    MailRecord record;
    if (!message.mail->Finish(record)) {
      m_complete = false;
      m_trouble.Add(message.position, message.id, message.mail->FinishProblem());
      return true;
    }
    // The fetched values stay with the message, which the queue hands back
    // to the reading thread to be freed there.
    if (!m_arrivals.ByUidl(message.position)) {
      // Taken once: the digest travels with the record to the writer, whose
      // store would otherwise take it again to look for the message.
      const MessageDigest digest = DigestOfRecord(record);
      m_contents.push_back(digest);
      return m_writer.Write(std::move(record), digest);
    }
    if (record.f_uidl != m_arrivals.Uidl(message.position)) {
      m_complete = false;  // the row is not the message that was listed
      m_trouble.Add(message.position, message.id,
                    {OutcomeReason::kRowUnreadable, kNotTheListedRow, -1, "f_uidl"});
    }
    // False: out of memory while writing, and the rest is not offered.
    return m_writer.Write(std::move(record));
  }

  const Arrivals& m_arrivals;
  CBackgroundMailWriter& m_writer;
  bool m_complete = true;
  std::vector<MessageDigest> m_contents;
  RowTrouble m_trouble;
  // Last: its thread ends before the members it uses go.
  CHandOffThread<FetchedMessage> m_queue;
};

// Offers every message of `source` that ListMessages listed into `arrivals`
// and `facts` and `target` lacks to `target`. A message identified by its
// UIDL that the target holds is passed over unread. Three threads share the
// work: this one reads the messages, a second makes them into records and a
// third writes them.
void CopyMessages(CMailStore& source, CMailStore& target, Arrivals& arrivals, RunFacts& facts) {
  // Asked before the writer's thread starts: from then on the target is its own.
  FindHeldMessages(target, &target, arrivals, facts);
  // The target was told the shared UIDLs; nothing here asks for them again.
  std::unordered_set<std::string>().swap(arrivals.sharedUidls);
  size_t byContent = 0;
  for (size_t n = 0; n < facts.ids.size(); ++n) {
    if (!facts.held[n] && !arrivals.ByUidl(n)) ++byContent;
  }
  CBackgroundMailWriter writer(target);
  {
    CMessageFinisher finisher(arrivals, writer, byContent);
    try {
      for (size_t n = 0; n < facts.ids.size(); ++n) {
        if (facts.held[n]) continue;
        FetchedMessage message;
        message.position = n;
        message.id = facts.ids[n];
        message.mail = source.FetchMail(facts.ids[n]);
        if (!message.mail) {
          arrivals.complete = false;
          facts.reading.Add(n, facts.ids[n], source.LastReadProblem());
          continue;
        }
        if (!finisher.Put(std::move(message))) {
          arrivals.complete = false;  // the rest is not offered
          facts.outOfMemory = true;
          break;
        }
      }
    } catch (...) {
      // Out of memory while reading: what was handed over is written all the same.
      arrivals.complete = false;
      facts.outOfMemory = true;
    }
    finisher.Finish();
    if (!finisher.Complete()) arrivals.complete = false;
    if (finisher.Ended()) facts.outOfMemory = true;
    arrivals.contents = std::move(finisher.Contents());
    facts.finishing = std::move(finisher.Trouble());
  }
  writer.Finish();
  if (writer.WriteThrew()) facts.outOfMemory = true;
  if (!target.Flush() || !writer.EveryRecordArrived()) facts.writeFailed = true;
  facts.refused = writer.AlreadyPresent();
  facts.written = target.CommittedCount();
}

// What a migration of the listed messages would write, found without
// writing: every message not passed over is read, and each readable one is
// looked for in `holder` (null: an empty store) as the target's WriteMail
// would look for it, and among the ones before it.
Arrivals CheckMessages(CMailStore& source, CMailStore& target, CMailStore* holder,
                       RunFacts& facts) {
  Arrivals arrivals;
  ListMessages(source, arrivals, facts);
  FindHeldMessages(target, holder, arrivals, facts);
  std::unordered_set<std::string> uidlsSeen;
  std::unordered_set<MessageDigest, MessageDigestHash> contentsSeen;
  const bool everyRecord = !arrivals.uidlsListed;
  for (size_t n = 0; n < facts.ids.size(); ++n) {
    if (facts.held[n]) continue;
    const std::unique_ptr<CFetchedMail> mail = source.FetchMail(facts.ids[n]);
    if (!mail) {
      arrivals.complete = false;
      facts.reading.Add(n, facts.ids[n], source.LastReadProblem());
      continue;
    }
    MailRecord record;
    if (!mail->Finish(record)) {
      arrivals.complete = false;
      facts.finishing.Add(n, facts.ids[n], mail->FinishProblem());
      continue;
    }
    // Taken once, for the arrivals and for the target's rule alike.
    std::optional<MessageDigest> digest;
    if (!arrivals.ByUidl(n)) {
      digest = DigestOfRecord(record);
      arrivals.contents.push_back(*digest);
    } else if (record.f_uidl != arrivals.Uidl(n)) {
      arrivals.complete = false;
      facts.finishing.Add(n, facts.ids[n],
                          {OutcomeReason::kRowUnreadable, kNotTheListedRow, -1, "f_uidl"});
    }
    // The target's own rule (MailStore.h, IdentifyByContent).
    const bool byContent =
        record.f_uidl.empty() || everyRecord || arrivals.sharedUidls.count(record.f_uidl) != 0;
    bool present = false;
    if (byContent) {
      if (!digest) digest = DigestOfRecord(record);
      present = (holder != nullptr && holder->HoldsContent(*digest)) ||
                !contentsSeen.insert(*digest).second;
    } else {
      present = (holder != nullptr && holder->HoldsUidl(record.f_uidl)) ||
                !uidlsSeen.insert(record.f_uidl).second;
    }
    if (present) {
      ++facts.refused;
    } else {
      ++facts.written;
    }
  }
  return arrivals;
}

// True when the new store at `path` holds every message of `arrivals` but
// those at `skipped` (positions in the listing): established from what the
// file holds, not from what the writes reported. `target`, open or closed,
// is opened afresh, unless it is open and still holds what it read of the
// file (HoldsWhatItRead): that is what a fresh open would read. Leaves
// `target` closed; `opened` tells whether it was open for the answer.
bool MessagesArrived(CMailStore& target, const std::string& path, const Arrivals& arrivals,
                     const std::vector<bool>& skipped, bool& opened) {
  opened = target.HoldsWhatItRead();
  if (!opened) {
    target.Close();
    opened = target.Open(path.c_str());
  }
  bool arrived = opened;
  if (arrived) {
    std::vector<bool> ask(arrivals.Count(), false);
    for (size_t n = 0; n < arrivals.Count(); ++n) ask[n] = !skipped[n] && arrivals.ByUidl(n);
    std::vector<bool> held(arrivals.Count(), false);
    target.HoldsUidls(arrivals.uidls, ask, held);
    for (size_t n = 0; arrived && n < arrivals.Count(); ++n) arrived = !ask[n] || held[n];
  }
  for (size_t n = 0; arrived && n < arrivals.contents.size(); ++n) {
    arrived = target.HoldsContent(arrivals.contents[n]);
  }
  target.Close();
  return arrived;
}

// The distinct messages among the listed rows, by the identity the target
// uses: each message identified by a UIDL of its own is one (that UIDL is
// listed once), the messages identified by their content count once per
// distinct content among those that were read, and every row that could not
// be read counts as one of its own. Sorts `arrivals.contents` and drops its
// repeats (the proof then asks for each content once).
int64_t DistinctMessages(Arrivals& arrivals, const RunFacts& facts) {
  int64_t distinct = facts.idsNotRead + facts.byUidl;
  std::sort(arrivals.contents.begin(), arrivals.contents.end());
  arrivals.contents.erase(std::unique(arrivals.contents.begin(), arrivals.contents.end()),
                          arrivals.contents.end());
  distinct += static_cast<int64_t>(arrivals.contents.size());
  // A row that was read but is not the listed one is a UIDL message, counted above.
  for (const RowTrouble* trouble : {&facts.reading, &facts.finishing}) {
    for (const size_t position : trouble->positions) {
      if (!arrivals.ByUidl(position)) ++distinct;
    }
  }
  return distinct;
}

// The positions of every row that could not be read, as a mask of the listing.
std::vector<bool> UnreadablePositions(const RunFacts& facts) {
  std::vector<bool> unreadable(facts.ids.size(), false);
  for (const size_t position : facts.reading.positions) unreadable[position] = true;
  for (const size_t position : facts.finishing.positions) unreadable[position] = true;
  return unreadable;
}

// The two threads' unreadable rows in listing order, the first
// AccountOutcome::kMaxListedRows of them, then the rows without an id.
std::vector<UnreadableRow> UnreadableRows(const RunFacts& facts) {
  std::vector<std::pair<size_t, UnreadableRow>> merged;
  merged.reserve(facts.reading.rows.size() + facts.finishing.rows.size());
  std::merge(facts.reading.rows.begin(), facts.reading.rows.end(), facts.finishing.rows.begin(),
             facts.finishing.rows.end(), std::back_inserter(merged),
             [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UnreadableRow> rows;
  for (size_t n = 0; n < merged.size() && rows.size() < AccountOutcome::kMaxListedRows; ++n) {
    rows.push_back(std::move(merged[n].second));
  }
  for (int64_t n = 0; n < facts.idsNotRead && rows.size() < AccountOutcome::kMaxListedRows; ++n) {
    UnreadableRow row;
    row.idKnown = false;
    row.column = "f_id";
    row.why = "the listing walked the row without its id";
    rows.push_back(row);
  }
  return rows;
}

// Keeps the first problem met; the later ones are dropped.
void Note(OutcomeProblem& first, const OutcomeProblem& problem) {
  if (first.reason == OutcomeReason::kNone) first = problem;
}

OutcomeProblem OrElse(const OutcomeProblem& told, OutcomeReason reason, const char* detail) {
  if (told.reason != OutcomeReason::kNone) return told;
  return {reason, detail, -1, ""};
}

// The problem of the rows that could not be read: a damaged page when a
// row's problem names one, otherwise unreadable rows.
OutcomeProblem RowProblem(const RunFacts& facts, const std::vector<UnreadableRow>& rows) {
  const int64_t count = facts.Unreadable();
  OutcomeProblem problem;
  problem.reason = OutcomeReason::kRowUnreadable;
  for (const RowTrouble* trouble : {&facts.reading, &facts.finishing}) {
    if (trouble->damage.reason != OutcomeReason::kNone &&
        problem.reason != OutcomeReason::kLegacyDamaged) {
      problem.reason = OutcomeReason::kLegacyDamaged;
      problem.page = trouble->damage.page;
    }
  }
  problem.detail =
      std::to_string(count) + (count == 1 ? " row cannot" : " rows cannot") + " be read exactly";
  if (!rows.empty()) problem.column = rows.front().column;
  return problem;
}

bool FileExists(const std::string& path) {
  return GetPathAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// The names a set-aside legacy file takes, in the order they are tried.
std::vector<std::string> SetAsideNames() {
  std::vector<std::string> names = {"mail.003.set-aside"};
  for (int n = 2; n <= 9; ++n) names.push_back("mail.003.set-aside-" + std::to_string(n));
  return names;
}

// The first set-aside file in `folder`, empty when there is none.
std::string FindSetAside(const std::string& folder) {
  for (const std::string& name : SetAsideNames()) {
    if (FileExists(folder + name)) return name;
  }
  return "";
}

// Moves the legacy file to the first free set-aside name, never replacing
// anything; the name it took, empty when it was not moved.
std::string SetAside(const AccountStorePaths& paths) {
  for (const std::string& name : SetAsideNames()) {
    const std::string kept = paths.folder + name;
    if (MovePathFile(paths.source, kept, MOVEFILE_WRITE_THROUGH)) return name;
    if (!FileExists(kept)) return "";  // not moved for another reason than the name
  }
  return "";
}

// Copies the template in unless a new store is there already.
void CopyTemplate(const AccountStorePaths& paths) {
  // Never replaces an existing new store; without a template nothing is made.
  // The copy keeps the template's read-only attribute, which the new store
  // must not have; a store that was there already keeps its own attributes.
  if (CopyPathFile(paths.templateStore, paths.target, true)) {
    const DWORD attributes = GetPathAttributes(paths.target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      SetPathAttributes(paths.target, writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
    }
  }
}

// Deletes the legacy file. Windows refuses to delete a read-only file, so
// that attribute alone is cleared first; when the file still cannot be
// deleted it gets the attribute back. False, with the delete's error code in
// *error, when the file stays.
bool DeleteLegacyFile(const std::string& path, DWORD* error) {
  const DWORD attributes = GetPathAttributes(path);
  bool cleared = false;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    const DWORD rest = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    cleared = SetPathAttributes(path, rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL) != FALSE;
  }
  if (DeletePathFile(path)) return true;
  *error = GetLastError();
  if (cleared) SetPathAttributes(path, attributes);
  return false;
}

const OutcomeProblem kTemplateMissing = {OutcomeReason::kTemplateMissing,
                                         "no mail/mail.004 to make the new store from", -1, ""};

// One call of MigrateAccount, its outcome filled as it goes.
class CAccountRun {
 public:
  CAccountRun(const AccountStorePaths& paths, CMailStore& source, CMailStore& target,
              MigrationMode mode, AccountOutcome& outcome)
      : m_paths(paths), m_source(source), m_target(target), m_mode(mode), m_outcome(outcome) {}

  void Run() {
    m_legacyAtStart = FileExists(m_paths.source);
    try {
      if (m_mode == MigrationMode::kCheck) {
        Check();
      } else {
        Migrate();
      }
    } catch (...) {
      // Out of memory: what was written stays written, and the legacy file stays.
      m_outOfMemory = true;
    }
    m_source.Close();
    m_target.Close();
    Conclude();
  }

 private:
  void Migrate() {
    const bool hadNewStore = FileExists(m_paths.target);
    CopyTemplate(m_paths);
    m_templateMissing =
        !hadNewStore && !FileExists(m_paths.target) && !FileExists(m_paths.templateStore);
    if (!OpenSource()) return;
    // The new store opens, loading what it holds, on a thread of its own
    // while this one lists the legacy store: neither touches the other.
    bool targetOpened = false;
    {
      CBackgroundCall opening([this] { return m_target.Open(m_paths.target.c_str()); });
      ListMessages(m_source, m_arrivals, m_facts);
      targetOpened = opening.Wait();
    }
    if (!targetOpened) {
      Note(m_problem, m_templateMissing
                          ? kTemplateMissing
                          : OrElse(m_target.FirstProblem(), OutcomeReason::kNewStoreIoError,
                                   "mail.004 cannot be opened"));
      m_targetTrouble = true;
      return;
    }
    CopyMessages(m_source, m_target, m_arrivals, m_facts);
    m_listed = true;
    // Both stores let go of their files before the legacy file goes: the
    // legacy store now, the new one once the proof has read it.
    m_source.Close();
    if (m_facts.writeFailed && !m_facts.outOfMemory) {
      m_writeProblem =
          OrElse(m_target.FirstProblem(), OutcomeReason::kNewStoreIoError, "a write failed");
    }
    m_distinct = DistinctMessages(m_arrivals, m_facts);
    NoteRunProblems();
    if (!m_arrivals.complete || m_problem.reason != OutcomeReason::kNone) {
      if (m_mode == MigrationMode::kSetAside) TrySetAside();
      return;
    }
    bool opened = false;
    const std::vector<bool> none(m_arrivals.Count(), false);
    if (!MessagesArrived(m_target, m_paths.target, m_arrivals, none, opened)) {
      Note(m_problem, opened ? OutcomeProblem{OutcomeReason::kNotAllArrived,
                                              "mail.004, read back, lacks a message", -1, ""}
                             : OrElse(m_target.FirstProblem(), OutcomeReason::kNewStoreIoError,
                                      "mail.004 cannot be opened again"));
      return;
    }
    DWORD error = 0;
    if (DeleteLegacyFile(m_paths.source, &error)) {
      m_deleted = true;
    } else {
      Note(m_problem, {OutcomeReason::kLegacyNotDeleted,
                       "DeleteFileW failed with error " + std::to_string(error), -1, ""});
    }
  }

  void Check() {
    if (!OpenSource()) return;
    CMailStore* holder = nullptr;
    if (FileExists(m_paths.target)) {
      if (!m_target.OpenForReading(m_paths.target.c_str())) {
        Note(m_problem, OrElse(m_target.FirstProblem(), OutcomeReason::kNewStoreIoError,
                               "mail.004 cannot be opened"));
        m_targetTrouble = true;
        return;
      }
      holder = &m_target;
    } else if (!FileExists(m_paths.templateStore)) {
      Note(m_problem, kTemplateMissing);
      m_targetTrouble = true;
      return;
    }
    m_arrivals = CheckMessages(m_source, m_target, holder, m_facts);
    m_listed = true;
    m_distinct = DistinctMessages(m_arrivals, m_facts);
    NoteRunProblems();
    // A complete run goes on to the proof and deletes the legacy file.
    m_deleted = m_arrivals.complete && m_problem.reason == OutcomeReason::kNone;
  }

  bool OpenSource() {
    if (m_source.Open(m_paths.source.c_str())) return true;
    Note(m_problem, OrElse(m_source.FirstProblem(), OutcomeReason::kLegacyUnopenable,
                           "mail.003 cannot be opened"));
    return false;
  }

  // The problems of the listing, the rows, the writes and memory, in that order.
  void NoteRunProblems() {
    Note(m_problem, m_facts.listingProblem);
    m_rows = UnreadableRows(m_facts);
    if (m_facts.Unreadable() > 0) Note(m_problem, RowProblem(m_facts, m_rows));
    Note(m_problem, m_writeProblem);
    if (m_facts.outOfMemory) {
      Note(m_problem, {OutcomeReason::kOutOfMemory, "out of memory", -1, ""});
    }
    if (!m_arrivals.complete) {
      Note(m_problem, {OutcomeReason::kNotAllArrived, "not every message was read", -1, ""});
    }
  }

  // kSetAside: when the only problems are of the legacy file's rows, its
  // pages or its count, and the new store holds every message that was read,
  // the legacy file goes to a set-aside name instead of staying in place.
  void TrySetAside() {
    const OutcomeReason reason = m_problem.reason;
    if (reason != OutcomeReason::kRowUnreadable && reason != OutcomeReason::kLegacyDamaged &&
        reason != OutcomeReason::kRowCountDisagrees) {
      return;
    }
    if (m_targetTrouble || m_writeProblem.reason != OutcomeReason::kNone || m_facts.outOfMemory ||
        !m_legacyAtStart) {
      return;
    }
    bool opened = false;
    if (!MessagesArrived(m_target, m_paths.target, m_arrivals, UnreadablePositions(m_facts),
                         opened)) {
      return;
    }
    m_setAsideAs = SetAside(m_paths);
  }

  void Conclude() {
    if (m_outOfMemory) Note(m_problem, {OutcomeReason::kOutOfMemory, "out of memory", -1, ""});
    AccountOutcome& o = m_outcome;
    o.written = m_facts.written;  // first: nothing below can lose the count
    if (m_listed) {
      o.listed = m_facts.listed;
      o.counted = m_facts.counted;
      o.distinct = m_distinct;
      o.held = m_facts.passedOver + m_facts.refused;
      o.unreadable = m_facts.Unreadable();
      o.unreadableRows = std::move(m_rows);
    }
    o.problem = m_problem;
    if (!m_legacyAtStart) {
      o.legacyStore = AccountOutcome::LegacyStore::kAbsent;
      o.problem = OutcomeProblem();
    } else if (m_deleted) {
      o.legacyStore = AccountOutcome::LegacyStore::kDeleted;
    } else if (!m_setAsideAs.empty()) {
      o.legacyStore = AccountOutcome::LegacyStore::kSetAside;
    } else {
      o.legacyStore = AccountOutcome::LegacyStore::kKept;
    }
    o.finished = o.legacyStore != AccountOutcome::LegacyStore::kKept;
    o.setAsideAs = !m_setAsideAs.empty() ? m_setAsideAs : FindSetAside(m_paths.folder);
  }

  const AccountStorePaths& m_paths;
  CMailStore& m_source;
  CMailStore& m_target;
  MigrationMode m_mode;
  AccountOutcome& m_outcome;

  bool m_legacyAtStart = false;
  bool m_templateMissing = false;
  bool m_listed = false;
  bool m_targetTrouble = false;
  bool m_outOfMemory = false;
  bool m_deleted = false;
  RunFacts m_facts;
  Arrivals m_arrivals;
  int64_t m_distinct = 0;
  std::vector<UnreadableRow> m_rows;
  OutcomeProblem m_writeProblem;
  OutcomeProblem m_problem;
  std::string m_setAsideAs;
};

// The account's folder without its closing separator, as the file system
// names it.
std::string FolderName(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

}  // namespace

int32_t MigrateAccount(const char* account, const std::string& moduleDirectory, CMailStore& source,
                       CMailStore& target, AccountOutcome* outcome, MigrationMode mode) {
  if (!IsSingleFolderName(account)) return 0;
  int32_t written = 0;
  try {
    const auto started = std::chrono::steady_clock::now();
    AccountStorePaths paths;
    if (!MakeAccountStorePaths(moduleDirectory, account, &paths)) return 0;
    AccountOutcome result;
    // The characters the name stands for, as its folder is named.
    result.account = paths.account;
    result.libraryVersion = MAILMIGRATE_VERSION;
    result.startedUnixSeconds = static_cast<int64_t>(std::time(nullptr));
    try {
      CAccountRun(paths, source, target, mode, result).Run();
    } catch (...) {
      // Out of memory while the outcome was made: the count it holds stands.
    }
    if (mode != MigrationMode::kCheck) written = static_cast<int32_t>(result.written);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const DWORD folder = GetPathAttributes(FolderName(paths.folder));
    if (mode != MigrationMode::kCheck && folder != INVALID_FILE_ATTRIBUTES &&
        (folder & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A record that cannot be written changes nothing else.
      WriteOutcomeRecord(paths.folder, result);
      if (result.legacyStore == AccountOutcome::LegacyStore::kSetAside) {
        WriteOutcomeRecordAs(paths.folder, result.setAsideAs + ".json", result);
      }
    }
    if (outcome != nullptr) *outcome = std::move(result);
  } catch (...) {
    // Out of memory around the run: the count stands, the outcome is not told.
  }
  source.Close();
  target.Close();
  return written;
}
