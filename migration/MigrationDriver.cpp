#include "migration/MigrationDriver.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "migration/AccountName.h"
#include "migration/AccountStorePaths.h"
#include "migration/BackgroundMailWriter.h"
#include "platform/kernel.h"

namespace {

// The ids, sorted, of the messages `target` holds already by their UIDL, so
// that they need not be read whole. None unless the target holds any UIDL
// (a first migration lists nothing). An id listed with different UIDLs is not
// among them. Clears `complete` when the UIDLs could not be listed.
std::vector<int32_t> IdsHeldByTarget(CMailStore& source, const CMailStore& target,
                                     bool& complete) {
  std::vector<int32_t> held;
  if (!target.HoldsAnyUidl()) return held;
  std::vector<MailUidl> uidls;
  if (!source.GetMailUidls(uidls)) {
    complete = false;
    return held;
  }
  std::stable_sort(uidls.begin(), uidls.end(),
                   [](const MailUidl& a, const MailUidl& b) { return a.id < b.id; });
  for (auto first = uidls.begin(); first != uidls.end();) {
    auto next = first + 1;
    bool oneUidl = true;
    for (; next != uidls.end() && next->id == first->id; ++next) {
      if (next->uidl != first->uidl) oneUidl = false;
    }
    if (oneUidl && target.HoldsUidl(first->uidl)) held.push_back(first->id);
    first = next;
  }
  return held;
}

// Offers every listed message of `source` to `target`, adding each accepted
// one to `written`. True when the migration is complete (see MigrateAccount).
// The next message is read while the last one is written.
bool CopyMessages(CMailStore& source, CMailStore& target, int32_t& written) {
  std::vector<int32_t> ids;
  source.GetMailIds(ids);
  bool complete = source.LastOutcome() == MailStoreOutcome::kDone;
  // A message whose UIDL the target holds is in the new store already.
  const std::vector<int32_t> held = IdsHeldByTarget(source, target, complete);
  CBackgroundMailWriter writer(target);
  try {
    for (const int32_t id : ids) {
      if (std::binary_search(held.begin(), held.end(), id)) continue;
      // A store fills only the members whose columns hold a value: start each
      // message from a fresh record so nothing of the previous one is carried.
      MailRecord record;
      if (!source.ReadMail(id, record)) {
        complete = false;
        continue;
      }
      if (!writer.Write(std::move(record))) break;  // out of memory while writing
    }
  } catch (...) {
    // Out of memory while reading: what was handed over is written all the same.
    writer.Finish();
    written += writer.Written();
    throw;
  }
  writer.Finish();
  written += writer.Written();
  return complete && writer.EveryRecordArrived();
}

}  // namespace

int32_t MigrateAccount(const char* account, const std::string& moduleDirectory,
                       CMailStore& source, CMailStore& target) {
  if (!IsSingleFolderName(account)) return 0;
  int32_t written = 0;
  try {
    const AccountStorePaths paths = MakeAccountStorePaths(moduleDirectory, account);
    // Never replaces an existing new store; without a template nothing is made.
    CopyFileA(paths.templateStore.c_str(), paths.target.c_str(), TRUE);
    if (source.Open(paths.source.c_str()) && target.Open(paths.target.c_str())) {
      const bool complete = CopyMessages(source, target, written);
      // Both stores let go of their files before the legacy file goes.
      source.Close();
      target.Close();
      if (complete) DeleteFileA(paths.source.c_str());
    }
  } catch (...) {
    // Out of memory: what was written stays written, and the legacy file stays.
  }
  source.Close();
  target.Close();
  return written;
}
