/*
 * Checks a migrated store by comparing digests instead of whole rows. ExpectMessages generates the
 * legacy rows and digests each one in its stored form, while InspectNewStore digests the rows
 * SQLite returns from the store. Both feed the same digest class, so a message matches only when
 * its values, their storage classes and their column order agree on both sides. Discrepancies then
 * looks up each stored digest among the expected ones and turns mismatches, repeats and gaps into
 * text.
 */
#include "tests/reliability/StoredMessages.h"

#include <sqlite3.h>

#include <optional>
#include <set>

#include "support/Sha256.h"
#include "tools/jetwriter/MessageGenerator.h"
#include "tools/jetwriter/StoredForm.h"

namespace reliability {

namespace {

// A digest over values with their storage classes, in column order.
class RowDigest {
 public:
  // The nine header bytes are the storage class and the length, low byte first, so neighbouring
  // values cannot run together: "ab" then "c" digests differently from "a" then "bc". The text
  // "ab" goes in as 3 (SQLITE_TEXT), 2, seven zeros, then its two bytes.
  void Add(int storageClass, const void* bytes, size_t length) {
    const unsigned char header[9] = {
        static_cast<unsigned char>(storageClass), static_cast<unsigned char>(length),
        static_cast<unsigned char>(length >> 8),  static_cast<unsigned char>(length >> 16),
        static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 32),
        static_cast<unsigned char>(length >> 40), static_cast<unsigned char>(length >> 48),
        static_cast<unsigned char>(length >> 56)};
    m_sha.Update(header, sizeof(header));
    // An empty value may come with a null pointer, so only its header is digested.
    if (length > 0) m_sha.Update(bytes, length);
  }
  void AddText(const std::string& text) { Add(SQLITE_TEXT, text.data(), text.size()); }
  void AddBlob(const std::string& bytes) { Add(SQLITE_BLOB, bytes.data(), bytes.size()); }
  // An integer as SQLite hands it out as bytes: its decimal text.
  void AddInteger(int32_t value) {
    const std::string text = std::to_string(value);
    Add(SQLITE_INTEGER, text.data(), text.size());
  }
  std::string Finish() { return m_sha.HexDigest(); }

 private:
  CSha256 m_sha;
};

// The stored columns in the order InspectNewStore selects them.
const char kSelectMessages[] =
    "SELECT f_id, f_uidl, f_subject, f_from, f_to, f_cc, f_bcc, f_date, f_size, f_folderid, "
    "f_read, "
    "f_attachmentcount, f_history, f_tag, f_hasbody, f_deleted, f_mimetext "
    "FROM t_emails ORDER BY f_id";

// A NULL text arrives as an empty text and a NULL integer as 0: the migration writes no NULL.
// A text arrives as its whole UTF-8.
std::string Text(const std::optional<std::string>& value) {
  return jetwriter::StoredText(value.value_or(""));
}
int32_t Number(const std::optional<int32_t>& value) { return value.value_or(0); }

}  // namespace

// The calls below must follow the columns of kSelectMessages from f_uidl on: six texts, five
// integers, two texts, two integers, one blob. A column added or moved there has to change here
// too, or no digest matches.
ExpectedMessages ExpectMessages(uint64_t seed, uint32_t count) {
  const jetwriter::MessageGenerator generator(seed, count);
  ExpectedMessages expected;
  for (uint32_t index = 0; index < count; ++index) {
    const jetwriter::GeneratedMessage m = generator.Generate(index);
    RowDigest digest;
    for (const auto* text : {&m.f_uidl, &m.f_subject, &m.f_from, &m.f_to, &m.f_cc, &m.f_bcc}) {
      digest.AddText(Text(*text));
    }
    for (const auto* number :
         {&m.f_date, &m.f_size, &m.f_folderid, &m.f_read, &m.f_attachmentcount}) {
      digest.AddInteger(Number(*number));
    }
    digest.AddText(Text(m.f_history));
    digest.AddText(Text(m.f_tag));
    digest.AddInteger(Number(m.f_hasbody));
    digest.AddInteger(Number(m.f_deleted));
    // Added as a blob, so a row holding the same bytes as text would not match.
    digest.AddBlob(jetwriter::StoredSource(m.f_mimetext.value_or("")));
    // The first row of a message names it.
    expected.emplace(digest.Finish(), "of legacy row " + std::to_string(m.f_id) + " (UIDL " +
                                          (m.f_uidl ? "'" + *m.f_uidl + "'" : "NULL") + ")");
  }
  return expected;
}

NewStoreState InspectNewStore(const std::filesystem::path& path) {
  NewStoreState state;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return state;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kSelectMessages, -1, &statement, nullptr) == SQLITE_OK) {
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      RowDigest digest;
      StoredMessage message;
      message.id = sqlite3_column_int64(statement, 0);
      // Starts at 1 because f_id, column 0, stays out of the digest.
      for (int column = 1; column < sqlite3_column_count(statement); ++column) {
        // The storage class first: reading the bytes converts a number to text.
        const int storageClass = sqlite3_column_type(statement, column);
        const void* bytes = sqlite3_column_blob(statement, column);
        // Asked for after the blob call, so for an integer this is the length of its decimal text:
        // 120 gives 3.
        const size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        // SQLite returns null for an empty blob, which therefore digests like the expected side's
        // empty string. A NULL also has length 0 but differs by its storage class.
        digest.Add(storageClass, bytes, bytes == nullptr ? 0 : length);
        if (column == 1 && bytes != nullptr) {
          message.uidl.assign(static_cast<const char*>(bytes), length);
        }
      }
      message.digest = digest.Finish();
      state.messages.push_back(std::move(message));
    }
    // A step that fails midway keeps the rows read so far but leaves the store marked unreadable.
    state.readable = code == SQLITE_DONE;
  }
  // Frees the first statement before its pointer is reused; finalizing null, as after a failed
  // prepare, does nothing.
  sqlite3_finalize(statement);
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* answer = sqlite3_column_text(statement, 0);
    // Copied now, since the text belongs to the statement and goes with it.
    if (answer != nullptr) state.integrity = reinterpret_cast<const char*>(answer);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return state;
}

std::string Discrepancies(const NewStoreState& state, const ExpectedMessages& expected,
                          bool complete) {
  std::vector<std::string> problems;
  if (!state.readable) problems.push_back("the new store cannot be read");
  std::set<std::string> seen;
  for (const StoredMessage& message : state.messages) {
    const std::string row =
        "stored row " + std::to_string(message.id) + " (UIDL '" + message.uidl + "')";
    const auto wanted = expected.find(message.digest);
    if (wanted == expected.end()) {
      problems.push_back(row + " is no legacy message");
    } else if (!seen.insert(message.digest).second) {
      problems.push_back(row + ": the message " + wanted->second + " stored twice");
    }
  }
  if (complete) {
    for (const auto& [digest, name] : expected) {
      if (seen.count(digest) == 0) problems.push_back("the message " + name + " is missing");
    }
  }
  std::string text;
  // Seven problems give the first five lines and then "7 problems in all"; exactly five give no
  // total.
  for (size_t i = 0; i < problems.size() && i < 5; ++i) text += problems[i] + "\n";
  if (problems.size() > 5) text += std::to_string(problems.size()) + " problems in all\n";
  return text;
}

}  // namespace reliability
