#ifndef MAILMIGRATE_PLATFORM_JET_FILECONTEXT_H
#define MAILMIGRATE_PLATFORM_JET_FILECONTEXT_H

// What every table of one open file shares: its pages and its text decoder.
// Held by the database and by each table opened from it, so a table stays
// usable after its database is gone.
#include <memory>

#include "platform/jet/PageReader.h"
#include "platform/jet/TextCodec.h"

namespace jet {

struct FileContext {
  FileContext(std::unique_ptr<PageSource> source, const Format& format, uint32_t encoding_key,
              AnsiDecoder decoder)
      : pages(std::move(source), format, encoding_key), decode_ansi(std::move(decoder)) {}

  PageReader pages;
  AnsiDecoder decode_ansi;
};

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_FILECONTEXT_H
