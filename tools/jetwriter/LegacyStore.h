#ifndef MAILMIGRATE_TOOLS_JETWRITER_LEGACYSTORE_H
#define MAILMIGRATE_TOOLS_JETWRITER_LEGACYSTORE_H

// A legacy message store: a Jet file with the table t_emails, filled with
// generated messages, and beside it the rows it holds (OUT.expected.jsonl).
//
// Each line of the expected file is one row, in row order: first "message",
// the index (from 0) of the first row holding the same message (its own index
// when no earlier row does, so the lines whose "message" is their own index
// are the distinct messages), then every column by name: integers as
// numbers, NULL as null, text as JSON strings of exactly the UTF-16 the row
// holds (U+0000 and a lone surrogate as \u escapes; the UTF-8 of such a
// string, with U+FFFD for the lone surrogate, is what a migration stores);
// the two memos f_mimetext and f_history as {"utf16_length": units,
// "sha256_utf8": hex, "sha256_cp1252_or_utf8": hex}: the digests of the two
// forms StoredForm.h gives, the UTF-8 a text column stores and the bytes a
// message source is stored as (its Windows-1252 bytes when each character
// has one, otherwise its UTF-8); nothing is replaced in either but a lone
// surrogate, which UTF-8 cannot hold, by U+FFFD.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace jetwriter {

// The password legacy stores are protected with.
constexpr char kLegacyStorePassword[] = "qb_storevaults_k71mw";

// t_emails: f_id autonumber; f_uidl, f_subject, f_from, f_to, f_cc, f_bcc and
// f_tag text(255); f_mimetext and f_history memo; the rest 32-bit integers.
TableSpec LegacyStoreTable();
// The row of `message`, in LegacyStoreTable's column order.
std::vector<Value> LegacyStoreRow(const GeneratedMessage& message);
// The expected-file line of `message` (without the line end).
std::string ExpectedRowJson(const GeneratedMessage& message);

struct LegacyStoreOptions {
  uint32_t messages = 100;
  uint64_t seed = 1;
  SourceSizes source_sizes = SourceSizes::kMixed;
  std::string password = kLegacyStorePassword;  // empty: none
};

// Writes `path` and `path`.expected.jsonl; on failure removes both. `messages`, when given,
// receives how many distinct messages the rows hold.
bool WriteLegacyStore(const std::string& path, const LegacyStoreOptions& options,
                      std::string* error, uint32_t* messages = nullptr);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_LEGACYSTORE_H
