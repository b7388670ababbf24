/*
 * Turns a message's values into one SHA-256. DigestOfRecord has VisitStoredColumns hand each value
 * to the visitor, which feeds a digester made for that call. Integers and empty values also pass
 * through Add, so equal values in equal order give equal digests whichever method took them.
 */
#include "migration/MessageDigest.h"

#include "migration/StoredColumns.h"

namespace {

// Adds the record's values as the new store keeps them.
class RecordDigestVisitor {
 public:
  explicit RecordDigestVisitor(CMessageDigester& digester) : m_digester(digester) {}
  bool Text(const std::string& text) {
    m_digester.Add(StoredValueKind::kText, text.data(), text.size());
    return true;
  }
  bool Integer(int32_t value) {
    m_digester.AddInteger(value);
    return true;
  }
  bool Blob(const std::string& bytes) {
    m_digester.Add(StoredValueKind::kBlob, bytes.data(), bytes.size());
    return true;
  }

 private:
  CMessageDigester& m_digester;
};

}  // namespace

void CMessageDigester::Add(StoredValueKind kind, const void* bytes, size_t length) {
  // The header marks where each value ends: without it the texts "ab", "c" and "a", "bc" would
  // hash alike. Text "ab" gives 2, then 2 and seven zeros, then its bytes.
  uint8_t header[9];
  header[0] = static_cast<uint8_t>(kind);
  const uint64_t size = length;
  for (int n = 0; n < 8; ++n) header[1 + n] = static_cast<uint8_t>(size >> (8 * n));
  m_sha.Update(header, sizeof(header));
  // An empty value still counts through its header; `bytes` may be null then.
  if (length > 0) m_sha.Update(bytes, length);
}

void CMessageDigester::AddInteger(int64_t value) {
  uint8_t bytes[8];
  // Unsigned, so a negative value shifts predictably: -1 becomes eight 0xFF bytes.
  const auto bits = static_cast<uint64_t>(value);
  for (int n = 0; n < 8; ++n) bytes[n] = static_cast<uint8_t>(bits >> (8 * n));
  Add(StoredValueKind::kInteger, bytes, sizeof(bytes));
}

void CMessageDigester::AddEmpty(StoredColumnKind kind) {
  switch (kind) {
    case StoredColumnKind::kText:
      Add(StoredValueKind::kText, nullptr, 0);
      break;
    case StoredColumnKind::kInteger:
      AddInteger(0);
      break;
    case StoredColumnKind::kBlob:
      Add(StoredValueKind::kBlob, nullptr, 0);
      break;
  }
}

MessageDigest DigestOfRecord(const MailRecord& record) {
  CMessageDigester digester;
  RecordDigestVisitor visitor(digester);
  VisitStoredColumns(record, visitor);
  return digester.Finish();
}
