// bench-write-floor DB --messages N --seed S [--commit each|grouped|once]
//                   [--source-size mixed|small]
//
// The write floor of a migration: inserts the distinct messages of the N rows
// that `mkstore OUT --messages N --seed S [--source-size ...]` stores (a row repeating an earlier
// message is left out), in the form the migration writes them, into the
// existing SQLite store DB (a copy of the empty template), by one prepared
// INSERT with the bindings the migration uses. How the rows are committed:
//   each     every message is one self-committing execution (the default)
//   grouped  in write transactions (BEGIN IMMEDIATE ... COMMIT) bounded as the
//            new store bounds them (WriteGroup.h): a group is committed once
//            an insert brings it to its message or text-byte bound or finds
//            it as old as its age bound, and at the end
//   once     all rows in one write transaction
// The sources follow mkstore's size mix of the same name (mixed by default).
// Only opening the database, the inserts and the commits are timed; making the
// messages is not. Prints one line:
//   seconds=<timed> messages=<rows inserted> bytes=<bytes bound> largest=<bytes of the largest
//   source> commits=<commits>
// Exit status: 0 when every message was inserted and committed, 1 otherwise,
// 2 on bad arguments.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/GeneratedMailRecord.h"
#include "migration/MailRecord.h"
#include "migration/WriteGroup.h"
#include "tools/CommandLineNumber.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kInsertMail[] =
    "INSERT INTO t_emails (f_id, f_uidl, f_subject, f_from, f_to, f_cc, f_bcc, f_date, f_size, "
    "f_folderid, f_read, f_attachmentcount, f_history, f_tag, f_hasbody, f_deleted, f_mimetext) "
    "VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

int Usage() {
  std::fprintf(stderr,
               "usage: bench-write-floor DB --messages N --seed S [--commit each|grouped|once]\n"
               "                         [--source-size mixed|small]\n");
  return 2;
}

enum class CommitMode { kEach, kGrouped, kOnce };

bool ParseCommitMode(const char* text, CommitMode* mode) {
  if (std::strcmp(text, "each") == 0) *mode = CommitMode::kEach;
  else if (std::strcmp(text, "grouped") == 0) *mode = CommitMode::kGrouped;
  else if (std::strcmp(text, "once") == 0) *mode = CommitMode::kOnce;
  else return false;
  return true;
}

bool ParseSourceSizes(const char* text, jetwriter::SourceSizes* sizes) {
  if (std::strcmp(text, "mixed") == 0) *sizes = jetwriter::SourceSizes::kMixed;
  else if (std::strcmp(text, "small") == 0) *sizes = jetwriter::SourceSizes::kSmall;
  else return false;
  return true;
}

// The open write transaction of the grouped and one-transaction modes.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : m_db(db) {}

  bool IsOpen() const { return m_open; }
  unsigned long long Commits() const { return m_commits; }

  bool Begin() {
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    m_open = true;
    m_began = Clock::now();
    m_messages = 0;
    m_bytes = 0;
    return true;
  }
  void Add(size_t textBytes) {
    ++m_messages;
    m_bytes += textBytes;
  }
  // True when the new store would commit the group now.
  bool GroupIsDue() const {
    return m_open && (m_messages >= write_group::kMaxGroupMessages ||
                      m_bytes >= write_group::kMaxGroupBytes ||
                      Clock::now() - m_began >= write_group::kMaxGroupAge);
  }
  bool Commit() {
    m_open = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    ++m_commits;
    return true;
  }

 private:
  sqlite3* m_db;
  bool m_open = false;
  Clock::time_point m_began;
  uint32_t m_messages = 0;
  size_t m_bytes = 0;
  unsigned long long m_commits = 0;
};

// Binds the sixteen values of `record` as the migration's store does: texts
// as UTF-8 and the source as a blob, none of them copied.
bool Bind(sqlite3_stmt* insert, const MailRecord& record) {
  int index = 0;
  auto text = [&](const std::string& value) {
    return sqlite3_bind_text64(insert, ++index, value.data(), value.size(), SQLITE_STATIC,
                               SQLITE_UTF8) == SQLITE_OK;
  };
  auto integer = [&](int32_t value) {
    return sqlite3_bind_int(insert, ++index, value) == SQLITE_OK;
  };
  return text(record.f_uidl) && text(record.f_subject) && text(record.f_from) &&
         text(record.f_to) && text(record.f_cc) && text(record.f_bcc) && integer(record.f_date) &&
         integer(record.f_size) && integer(record.f_folderid) && integer(record.f_read) &&
         integer(record.f_attachmentcount) && text(record.f_history) && text(record.f_tag) &&
         integer(record.f_hasbody) && integer(record.f_deleted) &&
         sqlite3_bind_blob64(insert, ++index, record.f_mimetext.data(), record.f_mimetext.size(),
                             SQLITE_STATIC) == SQLITE_OK;
}

size_t BoundBytes(const MailRecord& r) {
  return r.f_uidl.size() + r.f_subject.size() + r.f_from.size() + r.f_to.size() + r.f_cc.size() +
         r.f_bcc.size() + r.f_history.size() + r.f_tag.size() + r.f_mimetext.size() +
         sizeof(int32_t) * 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc % 2 != 0) return Usage();
  unsigned long long messages = 0, seed = 0;
  CommitMode mode = CommitMode::kEach;
  jetwriter::SourceSizes sizes = jetwriter::SourceSizes::kMixed;
  if (std::strcmp(argv[2], "--messages") != 0 || !ParseNumber(argv[3], 0x7FFFFFFF, &messages) ||
      std::strcmp(argv[4], "--seed") != 0 || !ParseNumber(argv[5], ~0ull, &seed)) {
    return Usage();
  }
  for (int n = 6; n + 1 < argc; n += 2) {
    const bool parsed =
        std::strcmp(argv[n], "--commit") == 0
            ? ParseCommitMode(argv[n + 1], &mode)
            : std::strcmp(argv[n], "--source-size") == 0 && ParseSourceSizes(argv[n + 1], &sizes);
    if (!parsed) return Usage();
  }
  const jetwriter::MessageGenerator generator(seed, static_cast<uint32_t>(messages), sizes);

  Clock::duration timed{};
  Clock::time_point start = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kInsertMail, -1, &insert, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "bench-write-floor: %s: %s\n", argv[1],
                 db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return 1;
  }
  timed += Clock::now() - start;

  unsigned long long inserted = 0, bytes = 0;
  size_t largest = 0;
  MailRecord record;
  WriteTransaction transaction(db);
  bool ok = true;
  for (uint32_t index = 0; ok && index < generator.message_count(); ++index) {
    const jetwriter::GeneratedMessage message = generator.Generate(index);
    if (message.message != index) continue;
    ToMailRecord(message, record);
    start = Clock::now();
    int code = SQLITE_ROW;
    if (mode != CommitMode::kEach && !transaction.IsOpen() && !transaction.Begin())
      code = SQLITE_ERROR;
    if (code == SQLITE_ROW && !Bind(insert, record)) code = SQLITE_ERROR;
    while (code == SQLITE_ROW) code = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (code == SQLITE_DONE && mode != CommitMode::kEach) {
      transaction.Add(RecordTextBytes(record));
      if (mode == CommitMode::kGrouped && transaction.GroupIsDue() && !transaction.Commit()) {
        code = SQLITE_ERROR;
      }
    }
    timed += Clock::now() - start;
    if (code != SQLITE_DONE) {
      std::fprintf(stderr, "bench-write-floor: message %u: %s\n", index + 1, sqlite3_errmsg(db));
      ok = false;
      break;
    }
    ++inserted;
    bytes += BoundBytes(record);
    largest = std::max(largest, record.f_mimetext.size());
  }
  start = Clock::now();
  if (ok && transaction.IsOpen() && !transaction.Commit()) {
    std::fprintf(stderr, "bench-write-floor: the last commit failed: %s\n", sqlite3_errmsg(db));
    ok = false;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  timed += Clock::now() - start;

  const unsigned long long commits = mode == CommitMode::kEach ? inserted : transaction.Commits();
  std::printf("seconds=%.6f messages=%llu bytes=%llu largest=%zu commits=%llu\n",
              std::chrono::duration<double>(timed).count(), inserted, bytes, largest, commits);
  return ok ? 0 : 1;
}
