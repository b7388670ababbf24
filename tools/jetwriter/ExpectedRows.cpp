#include "tools/jetwriter/ExpectedRows.h"

#include <sqlite3.h>

#include <map>
#include <optional>

#include "support/Sha256.h"
#include "tools/jetwriter/StoredForm.h"

const std::vector<std::string> kNewStoreColumns = {
    "f_id",      "f_uidl", "f_subject", "f_from",     "f_to",      "f_cc",
    "f_bcc",     "f_date", "f_size",    "f_folderid", "f_read",    "f_attachmentcount",
    "f_history", "f_tag",  "f_hasbody", "f_deleted",  "f_mimetext"};

const std::vector<std::string> kNewStoreTypes = {
    "text",    "text",    "text",    "text", "text", "text",    "integer", "integer",
    "integer", "integer", "integer", "text", "text", "integer", "integer", "blob"};

namespace {

// One digest over the values, each with its length, so that no two rows run together.
std::string ContentDigest(const std::vector<std::string>& values, size_t first) {
  CSha256 sha;
  for (size_t n = first; n < values.size(); ++n) {
    const uint64_t length = values[n].size();
    sha.Update(&length, sizeof length);
    sha.Update(values[n].data(), values[n].size());
  }
  return sha.HexDigest();
}

std::string Shown(const std::string& value) {
  return "'" + (value.size() > 40
                    ? value.substr(0, 40) + "...' (" + std::to_string(value.size()) + " bytes)"
                    : value + "'");
}

// The columns in which `stored` (with f_id first) differs from `legacy`.
std::string Differences(const StoredRow& stored, const LegacyRow& legacy) {
  std::string text;
  for (size_t n = 0; n < legacy.values.size() && n + 1 < stored.values.size(); ++n) {
    if (stored.values[n + 1] == legacy.values[n]) continue;
    text += (text.empty() ? "" : ", ") + kNewStoreColumns[n + 1] + " " +
            Shown(stored.values[n + 1]) + " instead of " + Shown(legacy.values[n]);
  }
  return text;
}

}  // namespace

LegacyRow ExpectedRow(const jetwriter::GeneratedMessage& message) {
  const auto text = [](const std::optional<std::string>& value) {
    return jetwriter::StoredText(value.value_or(""));
  };
  const auto number = [](const std::optional<int32_t>& value) {
    return std::to_string(value.value_or(0));
  };
  return {message.f_id,
          {text(message.f_uidl), text(message.f_subject), text(message.f_from), text(message.f_to),
           text(message.f_cc), text(message.f_bcc), number(message.f_date), number(message.f_size),
           number(message.f_folderid), number(message.f_read), number(message.f_attachmentcount),
           text(message.f_history), text(message.f_tag), number(message.f_hasbody),
           number(message.f_deleted), jetwriter::StoredSource(message.f_mimetext.value_or(""))}};
}

size_t DistinctMessages(const std::vector<LegacyRow>& rows) {
  std::map<std::string, size_t> seen;
  for (const LegacyRow& row : rows) seen.emplace(ContentDigest(row.values, 0), 0);
  return seen.size();
}

std::string CompareWithLegacyRows(const std::vector<StoredRow>& stored, size_t count,
                                  const std::function<LegacyRow(size_t)>& row, bool complete) {
  std::map<std::string, size_t> firstRow;         // message -> its first legacy row
  std::multimap<std::string, size_t> rowsOfUidl;  // for naming the nearest legacy row
  for (size_t index = 0; index < count; ++index) {
    const LegacyRow legacy = row(index);
    if (firstRow.emplace(ContentDigest(legacy.values, 0), index).second) {
      rowsOfUidl.emplace(legacy.values[0], index);
    }
  }
  std::vector<std::string> problems;
  std::map<std::string, int64_t> storedAt;  // message -> the new store's f_id holding it
  for (const StoredRow& s : stored) {
    const std::string where = "stored row " + s.values[0] + " (UIDL " + Shown(s.values[1]) + ")";
    if (s.values.size() != kNewStoreTypes.size() + 1) {
      problems.push_back(where + " has " + std::to_string(s.values.size()) + " columns");
      continue;
    }
    for (size_t n = 0; n < kNewStoreTypes.size(); ++n) {
      if (s.types[n + 1] != kNewStoreTypes[n]) {
        problems.push_back(where + ": " + kNewStoreColumns[n + 1] + " is " + s.types[n + 1] +
                           ", not " + kNewStoreTypes[n]);
      }
    }
    const std::string digest = ContentDigest(s.values, 1);
    const auto found = firstRow.find(digest);
    if (found == firstRow.end()) {
      std::string nearest;
      size_t fewest = kNewStoreTypes.size() + 1;
      const auto [from, to] = rowsOfUidl.equal_range(s.values[1]);
      for (auto it = from; it != to; ++it) {
        const LegacyRow legacy = row(it->second);
        size_t differing = 0;
        for (size_t n = 0; n < legacy.values.size(); ++n)
          differing += s.values[n + 1] != legacy.values[n];
        if (differing < fewest) {
          fewest = differing;
          nearest = "; legacy row " + std::to_string(legacy.legacyId) + " differs in " +
                    Differences(s, legacy);
        }
      }
      problems.push_back(where + " is no legacy message" + nearest);
    } else if (!storedAt.emplace(digest, std::stoll(s.values[0])).second) {
      problems.push_back(where + " holds the message of legacy row " +
                         std::to_string(row(found->second).legacyId) +
                         " again (stored first as row " + std::to_string(storedAt[digest]) + ")");
    }
  }
  if (complete) {
    for (const auto& [digest, index] : firstRow) {
      if (storedAt.count(digest) != 0) continue;
      const LegacyRow legacy = row(index);
      problems.push_back("the message of legacy row " + std::to_string(legacy.legacyId) +
                         " (UIDL " + Shown(legacy.values[0]) + ") is missing");
    }
  }
  std::string text;
  for (size_t i = 0; i < problems.size() && i < 5; ++i) text += problems[i] + "\n";
  if (problems.size() > 5) text += std::to_string(problems.size()) + " problems in all\n";
  return text;
}

std::vector<StoredRow> ReadNewStore(const std::string& path) {
  std::vector<StoredRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < kNewStoreColumns.size(); ++i) {
    sql += (i ? ", " : "") + kNewStoreColumns[i];
  }
  sql += " FROM t_emails ORDER BY f_id";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      StoredRow row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        // The storage class first: reading the bytes converts a number to text.
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_INTEGER:
            row.types.push_back("integer");
            break;
          case SQLITE_TEXT:
            row.types.push_back("text");
            break;
          case SQLITE_BLOB:
            row.types.push_back("blob");
            break;
          case SQLITE_NULL:
            row.types.push_back("null");
            break;
          default:
            row.types.push_back("real");
            break;
        }
        const void* bytes = sqlite3_column_blob(statement, column);
        const int length = sqlite3_column_bytes(statement, column);
        row.values.emplace_back(bytes ? static_cast<const char*>(bytes) : "",
                                bytes ? static_cast<size_t>(length) : 0);
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}
