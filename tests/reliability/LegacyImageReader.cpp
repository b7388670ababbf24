#include "tests/reliability/LegacyImageReader.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "migration/JetMailStore.h"
#include "platform/com.h"
#include "platform/jet/JetDatabase.h"
#include "tools/jetdump/DatabaseDump.h"

namespace reliability {

namespace {

// Jet 3 text is in a code page; any total decoding serves here.
std::u16string DecodeLatin1(const char* bytes, size_t length) {
  std::u16string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<unsigned char>(bytes[i]));
  return text;
}

size_t ThroughTheReader(const uint8_t* data, size_t size) {
  size_t read = 0;
  jet::OpenOptions options;
  const char* password = CJetMailStore::kDefaultPassword;
  options.password.assign(password, password + std::char_traits<char>::length(password));
  options.decode_ansi = DecodeLatin1;
  std::unique_ptr<jet::Database> database;
  if (jet::Database::Open(jet::MemorySource(std::vector<uint8_t>(data, data + size)), options,
                          &database) != jet::Error::kOk) {
    return read;
  }
  for (const std::u16string& name : database->TableNames()) {
    std::unique_ptr<jet::Table> table;
    if (database->OpenTable(name, &table) != jet::Error::kOk) continue;
    std::vector<jet::RowLocation> rows;
    table->ListRows(&rows);
    std::vector<jet::Value> values;
    jet::Value value;
    for (const jet::RowLocation& row : rows) {
      if (table->ReadRow(row, &values) == jet::Error::kOk) ++read;
      for (size_t column = 0; column < table->columns().size(); ++column) {
        table->ReadValue(row, column, &value);
      }
    }
  }
  return read;
}

bool WriteScratch(const uint8_t* data, size_t size, const std::string& scratch) {
  std::FILE* file = std::fopen(scratch.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

size_t ThroughTheProvider(const std::string& scratch) {
  if (FAILED(CoInitialize(nullptr))) return 0;
  jetdump::DumpRequest request;
  request.path = scratch;
  request.password = CJetMailStore::kDefaultPassword;
  const size_t rows = jetdump::DumpDatabase(request, [](const std::string&) {}).rows;
  CoUninitialize();
  return rows;
}

size_t ThroughTheLegacyStore(const std::string& scratch) {
  CJetMailStore store;
  if (!store.Open(scratch.c_str())) return 0;
  size_t read = 0;
  // Both listings a migration makes: the UIDLs (of a resumed migration) and the ids.
  std::vector<MailUidl> uidls;
  store.GetMailUidls(uidls);
  std::vector<int32_t> ids;
  store.GetMailIds(ids);
  MailRecord record;
  for (const int32_t id : ids) {
    record = MailRecord();
    if (store.ReadMail(id, record)) ++read;
  }
  store.Close();
  return read;
}

}  // namespace

ImageReadSummary ReadLegacyImage(const uint8_t* data, size_t size, const std::string& scratch) {
  ImageReadSummary summary;
  summary.readerRows = ThroughTheReader(data, size);
  if (!WriteScratch(data, size, scratch)) return summary;
  summary.providerRows = ThroughTheProvider(scratch);
  summary.storeMessages = ThroughTheLegacyStore(scratch);
  return summary;
}

}  // namespace reliability
