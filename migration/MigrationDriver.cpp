#include "migration/MigrationDriver.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "migration/AccountName.h"
#include "migration/AccountStorePaths.h"
#include "migration/BackgroundMailWriter.h"
#include "migration/FetchedMail.h"
#include "migration/MessageDigest.h"
#include "platform/kernel.h"
#include "support/HandOffThread.h"

namespace {

// What a migration must find in the new store before the legacy file goes:
// every listed legacy message, identified as the new store identifies it.
struct Arrivals {
  bool complete = true;      // every listed message was read, or passed over as held
  bool uidlsListed = false;  // `uidls` lines up with the listed ids
  // The listing's UIDL of every listed message, end to end in one string
  // (a hundred thousand of them take a fraction of the memory of as many
  // strings): UIDL n is the bytes from uidlEnds[n - 1] (0 for the first) to
  // uidlEnds[n].
  std::string uidls;
  std::vector<size_t> uidlEnds;

  size_t Count() const { return uidlEnds.size(); }
  std::string Uidl(size_t index) const {
    const size_t begin = index == 0 ? 0 : uidlEnds[index - 1];
    return uidls.substr(begin, uidlEnds[index] - begin);
  }
  std::unordered_set<std::string> sharedUidls;  // UIDLs several listed messages carry
  std::vector<MessageDigest> contents;          // the messages identified by their content

  // True when message `index` of the listing is identified by its UIDL.
  bool ByUidl(size_t index) const {
    if (!uidlsListed) return false;
    const std::string uidl = Uidl(index);
    return !uidl.empty() && sharedUidls.count(uidl) == 0;
  }
};

// The UIDLs that more than one of `uidls` carries (the empty one aside).
std::unordered_set<std::string> SharedUidls(const std::vector<MailUidl>& uidls) {
  std::vector<const std::string*> sorted;
  sorted.reserve(uidls.size());
  for (const MailUidl& entry : uidls) {
    if (!entry.uidl.empty()) sorted.push_back(&entry.uidl);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  std::unordered_set<std::string> shared;
  for (size_t n = 1; n < sorted.size(); ++n) {
    if (*sorted[n] == *sorted[n - 1]) shared.insert(*sorted[n]);
  }
  return shared;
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

// Lists the source's UIDLs beside its ids and tells `target` how to
// recognise each message. When the UIDLs cannot be listed in line with the
// ids, every message is identified by its content and the run is incomplete.
void ListUidls(CMailStore& source, CMailStore& target, const std::vector<int32_t>& ids,
               Arrivals& arrivals) {
  std::vector<MailUidl> listed;
  arrivals.uidlsListed = source.GetMailUidls(listed) && listed.size() == ids.size();
  for (size_t n = 0; arrivals.uidlsListed && n < ids.size(); ++n) {
    arrivals.uidlsListed = listed[n].id == ids[n];
  }
  if (arrivals.uidlsListed) {
    arrivals.sharedUidls = SharedUidls(listed);
    size_t bytes = 0;
    for (const MailUidl& entry : listed) bytes += entry.uidl.size();
    arrivals.uidls.reserve(bytes);
    arrivals.uidlEnds.reserve(listed.size());
    for (const MailUidl& entry : listed) {
      arrivals.uidls += entry.uidl;
      arrivals.uidlEnds.push_back(arrivals.uidls.size());
    }
  } else {
    arrivals.complete = false;
  }
  target.IdentifyByContent(arrivals.sharedUidls, !arrivals.uidlsListed);
}

// One message on its way from the source's reading to the writer: where the
// listing has it, and its fetched values.
struct FetchedMessage {
  size_t position = 0;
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

  CMessageFinisher(const Arrivals& arrivals, CBackgroundMailWriter& writer)
      : m_arrivals(arrivals),
        m_writer(writer),
        m_queue([this](FetchedMessage& message) { return Finish(message); }, FetchedBytes,
                kBounds) {}

  // False once the writer took no more records.
  bool Put(FetchedMessage&& message) { return m_queue.Put(std::move(message)); }
  // Returns when every message put was handed to the writer or dropped.
  void Finish() { m_queue.Finish(); }

  // After Finish: whether every message was finished as listed, and the
  // digests of those identified by their content.
  bool Complete() const { return m_complete && !m_queue.Ended(); }
  std::vector<MessageDigest>& Contents() { return m_contents; }

 private:
  bool Finish(FetchedMessage& message) {
    // A store fills only the members whose columns hold a value: each
    // message starts from a fresh record so nothing of another is carried.
    MailRecord record;
    if (!message.mail->Finish(record)) {
      m_complete = false;
      return true;
    }
    message.mail.reset();
    if (!m_arrivals.ByUidl(message.position)) {
      m_contents.push_back(DigestOfRecord(record));
    } else if (record.f_uidl != m_arrivals.Uidl(message.position)) {
      m_complete = false;  // the row is not the message that was listed
    }
    // False: out of memory while writing, and the rest is not offered.
    return m_writer.Write(std::move(record));
  }

  const Arrivals& m_arrivals;
  CBackgroundMailWriter& m_writer;
  bool m_complete = true;
  std::vector<MessageDigest> m_contents;
  // Last: its thread ends before the members it uses go.
  CHandOffThread<FetchedMessage> m_queue;
};

// Offers every listed message of `source` that `target` lacks to `target`,
// adding each one committed to `written`. A message identified by its UIDL
// that the target holds is passed over unread. Three threads share the work:
// this one reads the messages, a second makes them into records and a third
// writes them.
Arrivals CopyMessages(CMailStore& source, CMailStore& target, int32_t& written) {
  Arrivals arrivals;
  std::vector<int32_t> ids;
  source.GetMailIds(ids);
  if (source.LastOutcome() != MailStoreOutcome::kDone) arrivals.complete = false;
  ListUidls(source, target, ids, arrivals);
  // Asked before the writer's thread starts: from then on the target is its own.
  // The rows of an id listed more than once are all read, in listing order,
  // so that the source can tell them apart.
  const std::unordered_set<int32_t> repeated = RepeatedIds(ids);
  std::vector<bool> held(ids.size(), false);
  for (size_t n = 0; n < ids.size(); ++n) {
    held[n] =
        arrivals.ByUidl(n) && repeated.count(ids[n]) == 0 && target.HoldsUidl(arrivals.Uidl(n));
  }
  CBackgroundMailWriter writer(target);
  {
    CMessageFinisher finisher(arrivals, writer);
    try {
      for (size_t n = 0; n < ids.size(); ++n) {
        if (held[n]) continue;
        FetchedMessage message;
        message.position = n;
        message.mail = source.FetchMail(ids[n]);
        if (!message.mail) {
          arrivals.complete = false;
          continue;
        }
        if (!finisher.Put(std::move(message))) {
          arrivals.complete = false;  // the rest is not offered
          break;
        }
      }
    } catch (...) {
      // Out of memory while reading: what was handed over is written all the same.
      arrivals.complete = false;
    }
    finisher.Finish();
    if (!finisher.Complete()) arrivals.complete = false;
    arrivals.contents = std::move(finisher.Contents());
  }
  writer.Finish();
  target.Flush();
  written += target.CommittedCount();
  return arrivals;
}

// True when the new store at `path`, opened afresh, holds every message of
// `arrivals`: established from what the file holds, not from what the writes
// reported. Leaves `target` closed.
bool EveryMessageArrived(CMailStore& target, const std::string& path, const Arrivals& arrivals) {
  bool arrived = arrivals.complete && target.Open(path.c_str());
  for (size_t n = 0; arrived && n < arrivals.Count(); ++n) {
    if (arrivals.ByUidl(n)) arrived = target.HoldsUidl(arrivals.Uidl(n));
  }
  for (size_t n = 0; arrived && n < arrivals.contents.size(); ++n) {
    arrived = target.HoldsContent(arrivals.contents[n]);
  }
  target.Close();
  return arrived;
}

}  // namespace

int32_t MigrateAccount(const char* account, const std::string& moduleDirectory, CMailStore& source,
                       CMailStore& target) {
  if (!IsSingleFolderName(account)) return 0;
  int32_t written = 0;
  try {
    const AccountStorePaths paths = MakeAccountStorePaths(moduleDirectory, account);
    // Never replaces an existing new store; without a template nothing is made.
    // The copy keeps the template's read-only attribute, which the new store
    // must not have; a store that was there already keeps its own attributes.
    if (CopyFileA(paths.templateStore.c_str(), paths.target.c_str(), TRUE)) {
      const DWORD attributes = GetFileAttributesA(paths.target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(paths.target.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
      }
    }
    if (source.Open(paths.source.c_str()) && target.Open(paths.target.c_str())) {
      const Arrivals arrivals = CopyMessages(source, target, written);
      // Both stores let go of their files before the legacy file goes.
      source.Close();
      target.Close();
      if (EveryMessageArrived(target, paths.target, arrivals)) DeleteFileA(paths.source.c_str());
    }
  } catch (...) {
    // Out of memory: what was written stays written, and the legacy file stays.
  }
  source.Close();
  target.Close();
  return written;
}
