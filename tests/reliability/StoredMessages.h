#ifndef MAILMIGRATE_TESTS_RELIABILITY_STOREDMESSAGES_H
#define MAILMIGRATE_TESTS_RELIABILITY_STOREDMESSAGES_H

// What a new store (mail.004) must hold after migrating generated legacy rows, and what it
// holds: one digest per message over its sixteen stored columns (each with its storage class;
// f_id aside, the store numbers rows itself). Legacy rows equal in those columns (NULL stored as
// an empty text or 0) are one message, stored once; rows that share a UIDL but differ elsewhere
// are as many messages.
//
// The expected values keep every character (tools/jetwriter/StoredForm.h): texts as their
// whole UTF-8 (a lone surrogate as U+FFFD), f_mimetext as the source's Windows-1252 bytes when
// each of its characters has one, otherwise its UTF-8; so the comparison holds for builds whose
// ANSI code page is 1252.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace reliability {

// The distinct messages: digest of the row the migration must write -> the message as problems
// name it (its first legacy row's f_id and its UIDL).
using ExpectedMessages = std::map<std::string, std::string>;

// The messages of the first `count` rows of `seed`.
ExpectedMessages ExpectMessages(uint64_t seed, uint32_t count);

struct StoredMessage {
  int64_t id = 0;  // the new store's f_id
  std::string uidl;
  std::string digest;
};

struct NewStoreState {
  bool readable = false;                // opened and t_emails read to its end
  std::vector<StoredMessage> messages;  // in f_id order
  std::string integrity;                // the first line of PRAGMA integrity_check ("ok")
};

// The new store at `path` as the next run finds it: opened for writing (never created), so
// that a write an earlier run left unfinished is rolled back first.
NewStoreState InspectNewStore(const std::filesystem::path& path);

// What is wrong with `state`: a stored row that is no expected message, a message stored twice,
// and, when `complete`, an expected message that is missing. Empty when nothing is; else a few
// lines naming the first problems and how many there are.
std::string Discrepancies(const NewStoreState& state, const ExpectedMessages& expected,
                          bool complete);

}  // namespace reliability

#endif  // MAILMIGRATE_TESTS_RELIABILITY_STOREDMESSAGES_H
