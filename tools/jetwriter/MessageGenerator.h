#ifndef MAILMIGRATE_TOOLS_JETWRITER_MESSAGEGENERATOR_H
#define MAILMIGRATE_TOOLS_JETWRITER_MESSAGEGENERATOR_H

// Generates the rows of a legacy store: a realistic mix of sizes, scripts
// and missing values, the same for the same seed on every machine.
//
// Message sources are MIME text. Their sizes follow one of two mixes: the
// mixed one (the default) has most 2-20 KB, one in a thousand 100 KB-2 MB,
// and a few (one from 50 messages, three from 20,000) 2-8 million characters;
// the small one has every source 500-1000 characters. All sizes shrink in
// proportion when the count would take the sources past 900 million
// characters, to keep a store below the 2 GB a Jet file holds: the mixed
// sizes stay below it up to several hundred thousand rows (seed 1 passes it
// near 890,000), a million small messages take about 1.5 GB.
//
// Of every hundred sources 80 are ASCII, 15 hold Windows-1252 characters, and
// 5 hold characters that Windows-1252 lacks: 2 Cyrillic, 1 CJK, 1 emoji
// (past the BMP: two UTF-16 units each) and 1 other scripts (Greek, Hebrew,
// Arabic, Thai, Polish, Turkish), each beside Windows-1252 characters; the
// sources of more than a million characters keep to Windows-1252. One source
// in 200 holds U+0000: two in 1000 as their first character, three in the
// middle. Subjects, addresses and tags are in Latin-1, Cyrillic, CJK or emoji
// in a share of messages; one subject in 200 was cut at 255 UTF-16 units
// inside a surrogate pair, so it ends in a lone high surrogate (its header
// in the source has the whole character). Text columns are sometimes NULL
// or empty. Most UIDLs are ASCII.
// Only sources hold U+0000, only those cut subjects a lone surrogate; no
// text holds a C1 control character (U+0080..U+009F) or U+FFFD, so a lone
// surrogate stored as U+FFFD never makes two rows one message.
//
// Rows are shaped as real stores hold them. Of every hundred rows about two
// have a NULL UIDL (drafts) and two an empty one (sent items); about three are
// a copy of an earlier row filed in another folder (the same UIDL, another
// f_folderid and history, f_read sometimes changed), one is another account's
// message that happens to carry an earlier row's UIDL, and two repeat an
// earlier row exactly under another f_id (half of them with NULL and empty
// texts swapped, which a migration cannot tell apart). Copies and repeats
// take a row of the 200 before them, never one of the few huge sources. Ids
// rise from 1 but are not contiguous: each block of 16 rows leaves out 2 ids,
// in one or two gaps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace jetwriter {

// One row of t_emails; nullopt is NULL. Text is UTF-8, or WTF-8 where it
// holds a lone surrogate (its three-byte form, ED A0..BF xx; see
// tools/jetwriter/JetText.h), so that each text is exactly the UTF-16 the
// row holds; tools/jetwriter/StoredForm.h gives what a migration stores.
struct GeneratedMessage {
  // The index of the first row holding the same message: every column but
  // f_id equal once stored (StoredForm.h), NULL taken as empty text or 0.
  // Its own index when no earlier row holds it. Not a column.
  uint32_t message = 0;
  int32_t f_id = 0;
  std::optional<std::string> f_uidl;
  std::optional<std::string> f_subject;
  std::optional<std::string> f_from;
  std::optional<std::string> f_to;
  std::optional<std::string> f_cc;
  std::optional<std::string> f_bcc;
  std::optional<int32_t> f_date;  // seconds since 1970-01-01 UTC
  std::optional<int32_t> f_size;  // characters (code points) of the source
  std::optional<std::string> f_mimetext;
  std::optional<int32_t> f_folderid;
  std::optional<int32_t> f_read;
  std::optional<int32_t> f_attachmentcount;
  std::optional<std::string> f_history;
  std::optional<std::string> f_tag;
  std::optional<int32_t> f_hasbody;
  std::optional<int32_t> f_deleted;
};

// The size mix of the sources (see above).
enum class SourceSizes { kMixed, kSmall };

class MessageGenerator {
 public:
  MessageGenerator(uint64_t seed, uint32_t message_count, SourceSizes sizes = SourceSizes::kMixed);

  uint32_t message_count() const { return m_count; }  // rows, some of them the same message
  // The number of characters (code points) of row `index`'s source, without
  // generating it. Rows are numbered from 0 and their f_id rises with it.
  size_t SourceLength(uint32_t index) const;
  GeneratedMessage Generate(uint32_t index) const;

 private:
  struct RowShape;
  RowShape ShapeOf(uint32_t index) const;
  // The row whose source row `index` repeats: itself unless it is a copy.
  uint32_t SourceRow(uint32_t index) const;
  int32_t IdOf(uint32_t index) const;
  bool IsHuge(uint32_t index) const;
  GeneratedMessage Original(uint32_t index) const;

  uint64_t m_seed;
  uint32_t m_count;
  SourceSizes m_sizes;
  double m_scale;
};

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_MESSAGEGENERATOR_H
