#ifndef MAILMIGRATE_MIGRATION_MESSAGEDIGEST_H
#define MAILMIGRATE_MIGRATION_MESSAGEDIGEST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "migration/MailRecord.h"
#include "migration/StoredColumns.h"
#include "support/Sha256.h"

// What identifies a message that its UIDL cannot: the SHA-256 of every value
// the new store keeps of it, each with its kind and length, in the new store's
// column order. Two messages with equal digests are taken to be one message: a
// collision of SHA-256 is not a risk this store guards against.
using MessageDigest = CSha256::Digest;

// Cheap and not throwing, so that a hash set of digests keeps no copy of
// each one's hash beside it.
struct MessageDigestHash {
  size_t operator()(const MessageDigest& digest) const noexcept {
    size_t value = 0;
    std::memcpy(&value, digest.data(), sizeof(value));
    return value;
  }
};

// The kinds of value a stored column may hold, as the new store's database
// reports them; a value of one kind never equals a value of another. A NULL
// is no kind of its own: it stands for the empty value of its column's kind
// (AddEmpty).
enum class StoredValueKind : uint8_t { kInteger, kReal, kText, kBlob };

// Builds the digest of one message from its values, column by column.
class CMessageDigester {
 public:
  void Add(StoredValueKind kind, const void* bytes, size_t length);
  void AddInteger(int64_t value);
  // The value a record's empty member is stored as in a column of this kind:
  // an empty text, 0, an empty blob.
  void AddEmpty(StoredColumnKind kind);
  MessageDigest Finish() { return m_sha.Finish(); }

 private:
  CSha256 m_sha;
};

// The digest of what the new store is given of `record` (see StoredColumns.h):
// the digest of the row it writes for it.
MessageDigest DigestOfRecord(const MailRecord& record);

#endif  // MAILMIGRATE_MIGRATION_MESSAGEDIGEST_H
