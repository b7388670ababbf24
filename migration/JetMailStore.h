#ifndef MAILMIGRATE_MIGRATION_JETMAILSTORE_H
#define MAILMIGRATE_MIGRATION_JETMAILSTORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "migration/MailStore.h"
#include "migration/UidlList.h"
#include "platform/com.h"

class CAdoRecordset;
class CDbConnection;
class CJetFetchedMail;

// The legacy store: reads t_emails of a password-protected Jet database
// through a database connection. Never writes.
//
// Values are taken only as what they are: an integer column accepts any
// number that is a whole number within 32 bits (see ExactInt32), or a yes/no
// value (-1/0); a text column a text, f_mimetext also binary data byte for
// byte. Any other value fails the read of its message. A NULL leaves the
// member as it is. Texts are taken whole, NULs included: the text columns as
// UTF-8 (an unpaired surrogate, which UTF-8 cannot hold, as U+FFFD), the
// message source in the ANSI code page when every character has a byte form
// there, and as UTF-8 otherwise, so that no character is lost.
//
// Reading: GetMailIds lists the rows in table order. ReadMail calls that
// follow that listing's order (skipping any) are served by one forward scan
// of the table, each reading the row at its listing position, so the cost is
// one pass whether or not the file indexes f_id. A row the scan reaches but
// cannot read (not even its id) fails its own call only; the scan serves the
// rows after it. Only a row whose id reads as another than the listed one
// puts the scan out of step, and the calls after it go by query. A call out
// of that order runs "SELECT * FROM t_emails WHERE f_id=%d", which Jet
// answers with a scan of its own when f_id has no index. No row is read for two calls: an id
// listed more than once is read only through the scan, and fails where the
// scan cannot serve it; an id that the query finds in more than one row
// fails too.
//
// Problems: FirstProblem tells why the store did not open or why its listing
// is not complete. A failed Open is classified by the connection's HRESULT
// (DB_SEC_E_AUTH_FAILED a wrong password, STG_E_SHAREVIOLATION a file a
// writer holds, STG_E_INVALIDHEADER no Jet database, STG_E_DOCFILECORRUPT
// damage) and by a look at the file itself, made only after the failure: an
// empty file or one whose first page is no Jet 4 header is no Jet database,
// one that is not a whole number of pages, or has fewer than a database
// needs, is truncated; that look also tells a damaged listing of a truncated
// file. Any other failure names its HRESULT. LastReadProblem and
// FinishProblem name the column of a value that cannot be read exactly.
//
// Close lets go of every recordset and of the database file.
class CJetMailStore : public CMailStore {
 public:
  // The password the legacy files are protected with, unless set otherwise.
  static const char* const kDefaultPassword;

  CJetMailStore();
  // Reads through `connection` instead of a connection of its own, and owns
  // it (deletes it when destroyed); null makes every operation fail.
  explicit CJetMailStore(CDbConnection* connection);
  ~CJetMailStore() override;
  CJetMailStore(const CJetMailStore&) = delete;
  CJetMailStore& operator=(const CJetMailStore&) = delete;

  // Opens the database at `path`, which must be a regular file: a missing
  // path, a folder and a device are refused before anything opens them
  // (kLegacyUnopenable).
  bool Open(const char* path) override;
  bool Close() override;
  // Runs "SELECT f_id, f_uidl FROM t_emails" and appends every row's id in
  // row order, then runs "SELECT COUNT(*) FROM t_emails". LastOutcome is
  // kDone only when every row's id was read and the count, read as an exact
  // integer, equals the number of rows the listing walked (an empty table
  // counting 0). Keeps the UIDLs for the next GetMailUidls; they are complete
  // only when the listing is.
  int32_t GetMailIds(std::vector<int32_t>& ids) override;
  bool ReadMail(int32_t id, MailRecord& record) override;
  // Fetches the row ReadMail would read (see above); Finish converts its
  // texts and checks its values.
  std::unique_ptr<CFetchedMail> FetchMail(int32_t id) override;
  bool WriteMail(const MailRecord& record) override;
  MailStoreOutcome LastOutcome() const override;
  // Appends (id, UIDL) for every row, in row order, the same rows as
  // GetMailIds lists; a NULL UIDL is listed as the empty string, any other
  // as ReadMail converts f_uidl. True only when every row was listed; a row
  // whose id or UIDL cannot be read exactly makes it false. The first call
  // after GetMailIds hands over what that listing read; any other runs
  // "SELECT f_id, f_uidl FROM t_emails".
  bool GetMailUidls(std::vector<MailUidl>& uidls) override;
  // The first call after GetMailIds, given the ids that listing appended,
  // hands over what it read without a statement; any other lists as
  // GetMailUidls does.
  bool ListUidlsInLine(const std::vector<int32_t>& ids, CUidlList& uidls) override;

  // What CountedRowCount gives when the count could not be run or read.
  static constexpr int64_t kRowsNotCounted = -1;
  // The rows the last GetMailIds listing walked, each row it stood on, also
  // one whose id could not be read; 0 before any listing.
  int64_t ListedRowCount() const override { return m_listedRowCount; }
  // The number of rows the table holds by the count that followed the last
  // GetMailIds listing; kRowsNotCounted when that count could not be run or
  // read, or no listing ran. Both are kept across Close, for a report.
  int64_t CountedRowCount() const override { return m_countedRowCount; }

  OutcomeProblem FirstProblem() const override { return m_firstProblem; }
  OutcomeProblem LastReadProblem() const override { return m_lastReadProblem; }

  void SetPassword(const std::string& password) { m_password = password; }
  const std::string& Password() const { return m_password; }

 private:
  enum class ScanRead { kRead, kFailed, kOutOfStep };

  // Forgets the listing and lets go of the scan.
  void ForgetListing();
  // The listing position of the next row with `id` from m_nextPosition on;
  // false when there is none.
  bool ClaimPosition(int32_t id, size_t* position);
  bool ListedMoreThanOnce(int32_t id);
  // Makes m_positionsById unless it is made; throws std::bad_alloc.
  void IndexPositions();
  // Reads the row at listing `position` from the scan: kRead, kFailed for a
  // row there whose values cannot be read (the scan stays usable), kOutOfStep
  // when the scan cannot reach the row or finds another id there.
  ScanRead ReadFromScan(size_t position, int32_t id, CJetFetchedMail& fetched);
  // Lets go of the scan for good; kOutOfStep.
  ScanRead ScanLostItsPlace();
  // False with *problem telling why when the row cannot be read.
  bool ReadByQuery(int32_t id, CJetFetchedMail& fetched, OutcomeProblem* problem);
  // The value of "SELECT COUNT(*) FROM t_emails"; kRowsNotCounted when it
  // cannot be run or is no exact, non-negative integer, and then *why says
  // which.
  int64_t CountTableRows(std::string* why);
  // Notes why the id of listing row `row` (0 the first) cannot be read: its
  // fetch failed with `result`, or fetched `value` is no exact integer.
  void NoteUnreadableListedId(size_t row, bool fetched, HRESULT result, const VARIANT* value);
  // Keeps `problem` when it is the first since Open began.
  void NoteProblem(OutcomeProblem problem);
  // Notes why a statement on t_emails (`what` names it) failed with `result`.
  void NoteTableFailure(HRESULT result, const char* what);
  // Makes `problem` the last read's; null, for the return of FetchMail.
  std::nullptr_t ReadFailed(OutcomeProblem problem);

  CDbConnection* m_connection = nullptr;
  std::string m_password;
  MailStoreOutcome m_lastOutcome = MailStoreOutcome::kFailed;
  int64_t m_listedRowCount = 0;
  int64_t m_countedRowCount = kRowsNotCounted;
  std::string m_path;  // of the last Open
  OutcomeProblem m_firstProblem;
  OutcomeProblem m_lastReadProblem;

  // The last listing: per listed row, its id and its row number in the table
  // (rows whose id could not be read are not listed but keep their number).
  // A listing counts its rows in 32 bits, so the row numbers fit them.
  struct ListedRow {
    int32_t id;
    uint32_t row;
  };
  std::vector<ListedRow> m_listing;
  // The UIDLs the last GetMailIds read, one per listed row (the empty one
  // where it could not be read), until GetMailUidls or ListUidlsInLine takes
  // them.
  CUidlList m_listedUidls;
  bool m_uidlsListed = false;    // m_listedUidls waits to be taken
  bool m_uidlsComplete = false;  // and holds every listed row's UIDL
  // The listing positions sorted by (id, position): where each id was
  // listed. Made for the first call that does not find its id among the
  // kNearbyPositions positions from m_nextPosition on.
  static constexpr size_t kNearbyPositions = 64;
  std::vector<uint32_t> m_positionsById;
  bool m_positionsIndexed = false;
  size_t m_nextPosition = 0;  // no call may claim a position before it
  // The forward scan over "SELECT * FROM t_emails", started by the first
  // ReadMail it serves; null before that and once it is out of step.
  std::unique_ptr<CAdoRecordset> m_scan;
  bool m_scanUsable = true;  // false once the scan failed or fell out of step
  size_t m_scanRow = 0;      // the table row the scan stands on
};

#endif  // MAILMIGRATE_MIGRATION_JETMAILSTORE_H
