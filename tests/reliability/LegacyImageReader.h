#ifndef MAILMIGRATE_TESTS_RELIABILITY_LEGACYIMAGEREADER_H
#define MAILMIGRATE_TESTS_RELIABILITY_LEGACYIMAGEREADER_H

// Reads a file image as the migration could meet it as a legacy store, through every layer it
// passes: the Jet reader alone (every table, row and value), the stand-in provider's ADO
// objects (every table's rows, every value, as jetdump reads them), and the legacy mail store
// (its UIDL and id listings and every listed message). Whatever the bytes, each layer must end in a
// result: never a crash, a hang, a leak or an allocation the image cannot justify.
//
// The fuzz target and the regression replay both call this, so that every input the fuzzer
// kept goes through the same code in CI.
#include <cstddef>
#include <cstdint>
#include <string>

namespace reliability {

// How much each layer read: rows through the reader and through the provider, and messages
// through the legacy store.
struct ImageReadSummary {
  size_t readerRows = 0;
  size_t providerRows = 0;
  size_t storeMessages = 0;
};

// `scratch` names a file this may overwrite: the provider and the store read files by name.
// The caller has not entered COM on this thread.
ImageReadSummary ReadLegacyImage(const uint8_t* data, size_t size, const std::string& scratch);

}  // namespace reliability

#endif  // MAILMIGRATE_TESTS_RELIABILITY_LEGACYIMAGEREADER_H
