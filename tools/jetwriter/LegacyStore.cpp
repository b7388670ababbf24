/*
 * Fills a Jet file with generated messages and writes beside it, line by line, what a reader of
 * that file should find. Each message is generated once and turned into a row of values and a JSON
 * line, so both come from the same object. The line is written only after the writer has accepted
 * its row. The first failure stops the loop, and both files are then removed.
 */
#include "tools/jetwriter/LegacyStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/Sha256.h"
#include "tools/jetwriter/JsonText.h"
#include "tools/jetwriter/StoredForm.h"

namespace jetwriter {

namespace {

// NULL and empty text stay apart here: only an absent value becomes NULL, while "" is passed on as
// an empty text.
Value TextOrNull(const std::optional<std::string>& text) {
  return text ? Value::Text(*text) : Value::Null();
}

Value IntOrNull(const std::optional<int32_t>& number) {
  return number ? Value::Int(*number) : Value::Null();
}

// Starts with a comma, so a field must already stand before it in the object; ExpectedRowJson
// writes message and f_id first. The name is not escaped and must need no escaping.
void AppendText(const char* name, const std::optional<std::string>& text, std::string* json) {
  *json += ",\"";
  *json += name;
  *json += "\":";
  if (text) AppendJsonString(*text, json);
  else *json += "null";
}

void AppendInt(const char* name, const std::optional<int32_t>& number, std::string* json) {
  *json += ",\"";
  *json += name;
  *json += "\":";
  *json += number ? std::to_string(*number) : "null";
}

// The UTF-16 units of a WTF-8 text: a lone surrogate's three bytes are one.
size_t Utf16Length(const std::string& wtf8) {
  size_t units = 0;
  for (char c : wtf8) {
    const auto u = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing. A lead byte from F0 up starts a character past
    // the BMP, which is a surrogate pair: "é😀" has 2 + 4 bytes and counts 1 + 2 = 3 units.
    if ((u & 0xC0) != 0x80) units += u >= 0xF0 ? 2 : 1;
  }
  return units;
}

void AppendMemo(const char* name, const std::optional<std::string>& text, std::string* json) {
  *json += ",\"";
  *json += name;
  *json += "\":";
  if (!text) {
    *json += "null";
    return;
  }
  // Units equal bytes only when each character is a single byte, as two or three bytes give one
  // unit and four bytes give two. The comparison below relies on this to reuse the first digest.
  const size_t units = Utf16Length(*text);
  const std::string utf8_digest = Sha256Hex(StoredText(*text));
  // ASCII text is the same bytes in both forms.
  const bool ascii = units == text->size();
  *json += "{\"utf16_length\":" + std::to_string(units);
  *json += ",\"sha256_utf8\":\"" + utf8_digest;
  *json += "\",\"sha256_cp1252_or_utf8\":\"" +
           (ascii ? utf8_digest : Sha256Hex(StoredSource(*text))) + "\"}";
}

}  // namespace

// AppendRow matches values to columns by position, so a column added, removed or moved here needs
// the same change in LegacyStoreRow.
TableSpec LegacyStoreTable() {
  return TableSpec{"t_emails",
                   {{"f_id", ColumnType::kAutoNumber},
                    {"f_uidl", ColumnType::kText, 255},
                    {"f_subject", ColumnType::kText, 255},
                    {"f_from", ColumnType::kText, 255},
                    {"f_to", ColumnType::kText, 255},
                    {"f_cc", ColumnType::kText, 255},
                    {"f_bcc", ColumnType::kText, 255},
                    {"f_date", ColumnType::kInt32},
                    {"f_size", ColumnType::kInt32},
                    {"f_mimetext", ColumnType::kMemo},
                    {"f_folderid", ColumnType::kInt32},
                    {"f_read", ColumnType::kInt32},
                    {"f_attachmentcount", ColumnType::kInt32},
                    {"f_history", ColumnType::kMemo},
                    {"f_tag", ColumnType::kText, 255},
                    {"f_hasbody", ColumnType::kInt32},
                    {"f_deleted", ColumnType::kInt32}}};
}

std::vector<Value> LegacyStoreRow(const GeneratedMessage& m) {
  // f_id is an autonumber column but is given its value here, so the numbering of NULLs does not
  // come into play and the generator's gaps between ids reach the file.
  return {Value::Int(m.f_id),
          TextOrNull(m.f_uidl),
          TextOrNull(m.f_subject),
          TextOrNull(m.f_from),
          TextOrNull(m.f_to),
          TextOrNull(m.f_cc),
          TextOrNull(m.f_bcc),
          IntOrNull(m.f_date),
          IntOrNull(m.f_size),
          TextOrNull(m.f_mimetext),
          IntOrNull(m.f_folderid),
          IntOrNull(m.f_read),
          IntOrNull(m.f_attachmentcount),
          TextOrNull(m.f_history),
          TextOrNull(m.f_tag),
          IntOrNull(m.f_hasbody),
          IntOrNull(m.f_deleted)};
}

std::string ExpectedRowJson(const GeneratedMessage& m) {
  std::string json =
      "{\"message\":" + std::to_string(m.message) + ",\"f_id\":" + std::to_string(m.f_id);
  AppendText("f_uidl", m.f_uidl, &json);
  AppendText("f_subject", m.f_subject, &json);
  AppendText("f_from", m.f_from, &json);
  AppendText("f_to", m.f_to, &json);
  AppendText("f_cc", m.f_cc, &json);
  AppendText("f_bcc", m.f_bcc, &json);
  AppendInt("f_date", m.f_date, &json);
  AppendInt("f_size", m.f_size, &json);
  AppendMemo("f_mimetext", m.f_mimetext, &json);
  AppendInt("f_folderid", m.f_folderid, &json);
  AppendInt("f_read", m.f_read, &json);
  AppendInt("f_attachmentcount", m.f_attachmentcount, &json);
  AppendMemo("f_history", m.f_history, &json);
  AppendText("f_tag", m.f_tag, &json);
  AppendInt("f_hasbody", m.f_hasbody, &json);
  AppendInt("f_deleted", m.f_deleted, &json);
  json += "}";
  return json;
}

bool WriteLegacyStore(const std::string& path, const LegacyStoreOptions& options,
                      std::string* error, uint32_t* messages) {
  const std::string expected_path = path + ".expected.jsonl";
  // Serves before and after the files exist: std::remove on a missing file only returns an error,
  // which is ignored.
  auto fail = [&](const std::string& why) {
    *error = why;
    std::remove(path.c_str());
    std::remove(expected_path.c_str());
    return false;
  };
  WriterOptions writer_options;
  writer_options.password = options.password;
  auto writer = JetWriter::Create(path, LegacyStoreTable(), writer_options, error);
  if (!writer) return fail(*error);
  // std::strerror below: stores are written by the mkstore tool and by test set-up,
  // before any other thread starts.
  std::FILE* expected = std::fopen(expected_path.c_str(), "wb");
  if (expected == nullptr)
    return fail("cannot create " + expected_path + ": " +
                std::strerror(errno));  // NOLINT(concurrency-mt-unsafe): as above

  const MessageGenerator generator(options.seed, options.messages, options.source_sizes);
  bool ok = true;
  std::string why;
  uint32_t distinct = 0;
  for (uint32_t index = 0; ok && index < options.messages; ++index) {
    const GeneratedMessage message = generator.Generate(index);
    // A row counts when no earlier row holds its message; a repeat carries the index of the first
    // such row instead of its own.
    distinct += message.message == index;
    const std::string line = ExpectedRowJson(message) + "\n";
    ok = writer->AppendRow(LegacyStoreRow(message), &why);
    if (ok && std::fwrite(line.data(), 1, line.size(), expected) != line.size()) {
      why = "cannot write " + expected_path + ": " +
            std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): as above
      ok = false;
    }
  }
  // Buffered lines may reach the disk only at fclose, so its result counts as a write too. The
  // file is closed after a failure as well, and testing `ok` keeps the first reason from being
  // overwritten.
  if (std::fclose(expected) != 0 && ok) {
    why = "cannot write " + expected_path + ": " +
          std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): as above
    ok = false;
  }
  // The database is completed only once the expected file is whole.
  if (ok) ok = writer->Finish(&why);
  // On failure `messages` is left untouched.
  if (ok && messages != nullptr) *messages = distinct;
  return ok || fail(why);
}

}  // namespace jetwriter
