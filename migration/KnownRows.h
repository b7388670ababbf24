#ifndef MAILMIGRATE_MIGRATION_KNOWNROWS_H
#define MAILMIGRATE_MIGRATION_KNOWNROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The rows a new store knows, in the order they became known: each row's
// f_id and the index of its UIDL in the store's UIDL set. Kept as runs of
// rows whose ids and UIDL indexes both go up by one from row to row, as the
// rows of a table read in id order, or written one after another with UIDLs
// of their own, do: some 16 bytes a run instead of 16 a row. Append throws
// std::bad_alloc when memory runs out, the rows unchanged.
class CKnownRows {
 public:
  void Append(int64_t id, uint32_t uidl);
  size_t Size() const { return m_size; }
  // Forgets every row but the first `count`.
  void Truncate(size_t count);
  void Clear();

  // Calls visit(id, uidl) for each row in order while it returns true; false
  // when a call returned false.
  template <typename Visit>
  bool ForEach(Visit visit) const {
    for (const Run& run : m_runs) {
      for (uint32_t n = 0; n < run.count; ++n) {
        if (!visit(IdOf(run, n), run.firstUidl + n)) return false;
      }
    }
    return true;
  }

 private:
  struct Run {
    int64_t firstId;
    uint32_t firstUidl;
    uint32_t count;
  };
  // The id `n` rows after the run's first, reckoned as SQLite's 64-bit ids
  // wrap: the run holds that id exactly.
  static int64_t IdOf(const Run& run, uint32_t n) {
    return static_cast<int64_t>(static_cast<uint64_t>(run.firstId) + n);
  }

  std::vector<Run> m_runs;
  size_t m_size = 0;
};

#endif  // MAILMIGRATE_MIGRATION_KNOWNROWS_H
