#ifndef MAILMIGRATE_MIGRATION_SQLITEMAILSTORE_H
#define MAILMIGRATE_MIGRATION_SQLITEMAILSTORE_H

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "migration/KnownRows.h"
#include "migration/MailStore.h"
#include "migration/MessageDigest.h"
#include "migration/StoreSchema.h"
#include "migration/UidlSet.h"
#include "migration/WriteGroup.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

// The new store: writes messages into t_emails of an existing SQLite database
// and refuses a message it holds already (see IdentifyByContent for how a
// message is recognised). UIDLs and contents compare as exact bytes (UTF-8,
// as the record and the database both hold them).
//
// Messages are written in groups, each one write transaction (BEGIN
// IMMEDIATE), committed at the bounds of WriteGroup.h, by Flush and by Close.
// A message counts as written (CommittedCount) once its group committed. A
// group whose insert or COMMIT fails is rolled back whole and forgotten: none
// of its messages counts, and the store knows none of them. No busy timeout
// is set: a database locked by another connection fails the write at once.
//
// A message counts as in the open group only when SQLite reports that its
// INSERT changed one row; one a trigger had ignored fails the write like any
// failed insert.
//
// The store knows every message the database held when it was opened, every
// message another connection committed since (looked for as each group
// begins, through PRAGMA data_version), and every message it wrote since.
// A NULL in a row stands for the empty value of its column's kind (empty
// text, 0, an empty blob), as the store writes an empty member: a row whose
// f_uidl is NULL holds the empty UIDL, and its content is the message's whose
// members are empty there. When what the database holds could not all be
// loaded the store writes nothing, since it could not tell a new message from
// one already there.
//
// It writes only into a t_emails whose schema keeps what it is given
// (CheckStoreSchema), checked as it opens and again when another connection
// committed since the last group.
//
// Implements the writing half of CMailStore; GetMailIds returns 0 and ReadMail
// false, touching nothing. Used by one thread at a time: the thread that
// opens it, then the writer's (CBackgroundMailWriter, from its construction
// to its Finish), then the opening one again, each hand-over ordered by the
// writer's start and end. FirstProblem, kept in plain members, is read so.
// Its connections are opened without SQLite's own mutexes for that reason.
//
// What went wrong (FirstProblem) is told by SQLite's extended result code:
// SQLITE_BUSY and SQLITE_LOCKED as kNewStoreLocked, SQLITE_READONLY* as
// kNewStoreReadOnly (but SQLITE_READONLY_ROLLBACK, a journal that reading
// only does not roll back, as kNewStoreIoError), SQLITE_FULL as kNewStoreFull, SQLITE_NOTADB as
// kNewStoreNotSqlite, SQLITE_CORRUPT* as kNewStoreNotSqlite with the detail
// "damaged" (a person must act, as for a file that is no database),
// SQLITE_NOMEM as kOutOfMemory, SQLITE_CONSTRAINT* (a trigger's refusal) as
// kNewStoreSchema, SQLITE_CANTOPEN* where the system denied writing as
// kNewStoreReadOnly, and any other code as kNewStoreIoError; the detail
// names the code ("SQLITE_IOERR_WRITE"). A refused duplicate is no problem.
class CSqliteMailStore : public CMailStore {
 public:
  CSqliteMailStore() = default;
  // A store whose groups are committed at `bounds` instead of WriteGroup.h's.
  explicit CSqliteMailStore(const write_group::Bounds& bounds) : m_groupBounds(bounds) {}
  ~CSqliteMailStore() override;
  CSqliteMailStore(const CSqliteMailStore&) = delete;
  CSqliteMailStore& operator=(const CSqliteMailStore&) = delete;

  // True when an entry of that name exists, SQLite opened it for reading and
  // writing, and its t_emails passed the schema check; otherwise the store is
  // closed, having written nothing, and SchemaProblem tells why. Never
  // creates a file. A missing path changes nothing but FirstProblem (which
  // is then kNewStoreIoError, "mail.004 is missing"). A file SQLite could
  // open for reading only, or one in a folder that could not take its
  // journal (where the system tells so: not on Windows), is refused as
  // kNewStoreReadOnly.
  bool Open(const char* path) override;
  // As Open, but reading only: the file is opened read-only, takes no
  // journal, and no file is made, written or removed in its folder. A
  // database in WAL mode is read as an unchanging file when it has no -wal
  // file, and refused (kNewStoreLocked) when it has one. The store then
  // knows what Open would have loaded (HoldsUidl, HoldsContent); WriteMail
  // fails (kFailed, no problem noted) and Flush has nothing to commit.
  bool OpenForReading(const char* path) override;
  // The first problem met since the last Open or OpenForReading began, its
  // own included; kept across Close. See the class comment for the reasons.
  OutcomeProblem FirstProblem() const override { return m_firstProblem; }
  // Why the last Open refused the database, or a group found it changed into
  // one the store will not write into; kNone while it is accepted, and
  // before any Open.
  StoreSchemaProblem SchemaProblem() const { return m_schemaProblem; }
  // Commits the open group, then closes the database.
  bool Close() override;
  int32_t GetMailIds(std::vector<int32_t>& ids) override;
  bool ReadMail(int32_t id, MailRecord& record) override;
  // Inserts one row of the record's sixteen stored columns (the database
  // assigns f_id); text members go in as the UTF-8 they hold, f_mimetext as a
  // blob of its bytes. False, and LastOutcome kAlreadyPresent, when the store
  // holds the message; false and kFailed when it could not be written (its
  // group, and so every message of it, is then rolled back). True when the
  // row is in the open group, which may have committed already.
  bool WriteMail(const MailRecord& record) override;
  // WriteMail with the record's digest taken already (DigestOfRecord): a
  // record identified by its content is looked for, and remembered, by
  // `digest` instead of a digest taken again.
  bool WriteMailWithDigest(const MailRecord& record, const MessageDigest& digest) override;
  MailStoreOutcome LastOutcome() const override { return m_lastOutcome; }

  void IdentifyByContent(const std::unordered_set<std::string>& sharedUidls,
                         bool everyRecord) override;
  bool HoldsUidl(std::string_view uidl) override;
  void HoldsUidls(const CUidlList& uidls, const std::vector<bool>& ask,
                  std::vector<bool>& held) override;
  bool HoldsContent(const MessageDigest& digest) override;
  // True when the store is open, its load ran to its end, its connection has
  // changed no row (sqlite3_total_changes64), PRAGMA data_version tells that
  // no other connection committed since the load, and SQLite finds the path
  // still naming the file it opened (SQLITE_FCNTL_HAS_MOVED; a system that
  // cannot tell keeps an open file's name, as Windows does for SQLite's).
  bool HoldsWhatItRead() override;
  bool Flush() override;
  int32_t CommittedCount() const override { return m_committedCount; }

 private:
  bool OpenStore(const char* path, bool forReading);
  // Opens m_db for reading and writing, or for reading only; false when it
  // is not to be used, the problem noted.
  bool OpenDatabase(const std::string& sqlitePath);
  bool OpenDatabaseForReading(const std::string& sqlitePath);
  // True when the system tells that the folder of the open database, where
  // its journal (the rollback journal, or WAL's -wal and -shm files) is
  // made, takes no new file.
  bool FolderRefusesFiles() const noexcept;
  // Keeps the problem when it is the first since the store began opening.
  void NoteProblem(OutcomeReason reason, std::string_view detail) noexcept;
  // Notes the error SQLite reports for the last call on m_db that failed.
  void NoteSqliteError() noexcept;
  // Notes m_schemaProblem, found where `where` tells.
  void NoteSchemaProblem(const StoreSchemaWhere& where) noexcept;
  bool IsIdentifiedByContent(std::string_view uidl) const;
  // The SQL function kByContentFunction(f_uidl) of the open database: 1 when
  // a row with that UIDL is identified by its content (IsIdentifiedByContent
  // of the store in the function's user data), else 0.
  static void ByContentFunction(sqlite3_context* context, int count, sqlite3_value** values);
  // Gives the open database the SQL functions the store's statements use;
  // false, the problem noted, when it could not.
  bool AddFunctions();
  // Per known UIDL (by its index), whether IsIdentifiedByContent holds for it.
  std::vector<bool> KnownUidlsByContent() const;
  // WriteMail, with the record's digest when the caller gives it (else null).
  bool WriteRecord(const MailRecord& record, const MessageDigest* givenDigest);
  // Sets `held` to whether the store knows the record's message (by its UIDL
  // or, when `byContent`, by `digest`). False when that could not be told.
  bool Holds(const MailRecord& record, bool byContent, const MessageDigest& digest, bool* held);
  bool LoadKnownMessages();
  // Before the rule is told: takes the digests of the rows likely to be
  // identified by their content, those whose UIDL is empty or `likely` (by
  // UIDL index; held by more than one row), into m_likelyDigests, at most
  // kMaxLikelyDigests of them. What it cannot take is taken when needed.
  void LoadLikelyDigests(std::vector<bool> likely) noexcept;
  bool LoadContentDigests();
  // Adds the digest of every content-identified row to m_contentDigests,
  // each row looked up by its f_id; false when one could not be read.
  bool ReadContentDigests();
  // LoadContentDigests unless they are loaded; true when they are.
  bool EnsureContentDigests();
  bool BeginGroup();
  bool CommitGroup();
  void RollBackGroup();
  bool GroupIsDue() const;
  // Adds a row just inserted to what the store knows, and to what a rollback
  // of the open group takes back.
  void Remember(const MailRecord& record, bool byContent, const MessageDigest& digest, int64_t id);
  bool ExecSql(const char* statement, int (*callback)(void*, int, char**, char**), void* context);
  bool PrepareSql(const char* statement, sqlite3_stmt** prepared);
  bool ReadDataVersion(int64_t* version);
  // Inserts the record's row; `id` is then its f_id.
  bool InsertRow(const MailRecord& record, int64_t* id);

  sqlite3* m_db = nullptr;
  // The INSERT of WriteMail, prepared on the first write to the open database
  // and finalized by Close.
  sqlite3_stmt* m_insert = nullptr;

  // What the store knows the database holds.
  CUidlSet m_knownUidls;
  bool m_knownUidlsLoaded = false;  // the last load of the open database ran to its end
  // Every row known to hold a UIDL: its f_id, and its UIDL's index in m_knownUidls.
  CKnownRows m_rows;
  // Digests of the held messages that are identified by their content;
  // loaded with the UIDLs once the rule is told, else when first needed.
  std::unordered_set<MessageDigest, MessageDigestHash> m_contentDigests;
  bool m_contentDigestsLoaded = false;
  // Digests the last load took before the rule was told (LoadLikelyDigests),
  // each with its row's place in m_rows, in that order; they serve the next
  // LoadContentDigests for those rows, so that the digests are mostly taken
  // as the store opens. Forgotten by each load and once they served.
  struct LikelyDigest {
    uint32_t row;
    MessageDigest digest;
  };
  static constexpr size_t kMaxLikelyDigests = size_t{1} << 18;  // 9 MiB
  std::vector<LikelyDigest> m_likelyDigests;
  int64_t m_dataVersion = 0;  // PRAGMA data_version when the database was last loaded

  // The identity rule (IdentifyByContent).
  CUidlSet m_sharedUidls;
  bool m_everyRecordByContent = false;
  bool m_ruleTold = false;  // IdentifyByContent was called

  write_group::Bounds m_groupBounds;
  // The open group: what it added to the known messages, so that a rollback
  // can take it back.
  bool m_groupOpen = false;
  std::chrono::steady_clock::time_point m_groupBegan;
  uint32_t m_groupMessages = 0;
  size_t m_groupFirstRow = 0;   // m_rows' size when the group began
  size_t m_groupFirstUidl = 0;  // m_knownUidls' size when the group began
  size_t m_groupBytes = 0;
  std::vector<MessageDigest> m_groupDigests;

  int32_t m_committedCount = 0;
  StoreSchemaProblem m_schemaProblem = StoreSchemaProblem::kNone;
  MailStoreOutcome m_lastOutcome = MailStoreOutcome::kFailed;
  bool m_readOnly = false;  // opened by OpenForReading
  std::string m_folder;     // of the database last opened, as SQLite is given it
  OutcomeProblem m_firstProblem;
};

#endif  // MAILMIGRATE_MIGRATION_SQLITEMAILSTORE_H
