#ifndef MAILMIGRATE_PLATFORM_JET_FILECONTEXT_H
#define MAILMIGRATE_PLATFORM_JET_FILECONTEXT_H

// What every table of one open file shares: its pages and its text decoder.
// Held by the database and by each table opened from it, so a table stays
// usable after its database is gone.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/jet/PageReader.h"
#include "platform/jet/TextCodec.h"

namespace jet {

// A data page of a table and its owner field (a TDEF page).
struct OwnedPage {
  uint32_t page = 0;
  uint32_t owner = 0;
};

struct FileContext {
  FileContext(std::unique_ptr<PageSource> source, const Format& format, uint32_t encoding_key,
              AnsiDecoder decoder)
      : pages(std::move(source), format, encoding_key), decode_ansi(std::move(decoder)) {}

  PageReader pages;
  AnsiDecoder decode_ansi;

  // What FindOwnedPages found, once it has looked (PageOwners.h).
  bool owned_pages_found = false;
  Error owned_pages_error = Error::kOk;
  std::vector<OwnedPage> owned_pages;
};

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_FILECONTEXT_H
