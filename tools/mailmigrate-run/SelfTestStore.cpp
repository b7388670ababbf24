/*
 * Builds the rows of the self-test's legacy store, writes them, and works out what each must look
 * like after migration. LegacyShapes makes the rows from fixed texts plus a sample that depends on
 * the machine's ANSI code page, WriteLegacyStore appends them in that order, and
 * ExpectedOnThisMachine gives the row to compare with. The sample and the expected source both
 * rest on ToAnsiExactly, so test data and expectation share one rule for what the code page can
 * hold.
 */
#include "tools/mailmigrate-run/SelfTestStore.h"

#include <cstdint>
#include <optional>

#include "platform/kernel.h"
#include "tools/jetwriter/JetText.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/StoredForm.h"

namespace selftest {

namespace {

using jetwriter::GeneratedMessage;

// Characters of the ANSI code pages Windows has, a few of each script; those
// with a byte of their own in this machine's ANSI code page make the sample.
const char* const kAnsiCandidates[] = {"é", "ü", "ß", "ñ",  "ø",  "ж",  "д",  "я",
                                       "α", "λ", "ğ", "ş",  "ą",  "ł",  "ő",  "א",
                                       "ب", "ก", "ạ", "あ", "日", "本", "中", "한"};

// A long text of `lines` numbered lines of `line`.
std::string LongText(const std::string& line, int lines) {
  std::string text;
  for (int n = 0; n < lines; ++n) text += std::to_string(n) + " " + line + "\r\n";
  return text;
}

int32_t CodePoints(const std::string& utf8) {
  int32_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" (C3 A9) counts 1, a
  // four-byte emoji also 1.
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// A message of its own: the source is a MIME text with `subject` and `body`.
GeneratedMessage Message(int32_t id, std::optional<std::string> uidl, const std::string& subject,
                         const std::string& body) {
  GeneratedMessage m;
  m.f_id = id;
  m.f_uidl = std::move(uidl);
  m.f_subject = subject;
  m.f_from = "Anna Berg <anna@example.org>";
  m.f_to = "ben@example.org";
  m.f_cc = "";
  m.f_bcc = std::nullopt;
  // Each id gets its own date, 3600 apart: id 1 gives 1766624400, id 2 gives 1766628000.
  m.f_date = 1766620800 + 3600 * id;
  // The headers take the addresses set just above; a caller that replaces f_from or f_to
  // afterwards leaves this source, and the size counted from it, unchanged.
  m.f_mimetext = "From: " + *m.f_from + "\r\nTo: " + *m.f_to + "\r\nSubject: " + subject +
                 "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body +
                 "\r\n";
  m.f_size = CodePoints(*m.f_mimetext);
  m.f_folderid = 1;
  m.f_read = id % 2;
  m.f_attachmentcount = 0;
  m.f_history = "received";
  m.f_tag = std::nullopt;
  m.f_hasbody = 1;
  m.f_deleted = 0;
  return m;
}

// `m` under another f_id, every other column the same.
GeneratedMessage CopyOf(GeneratedMessage m, int32_t id) {
  m.f_id = id;
  return m;
}

std::basic_string<WCHAR> Utf16(const std::string& utf8) {
  std::u16string units;
  jetwriter::Utf8ToUtf16(utf8, &units);
  return std::basic_string<WCHAR>(units.begin(), units.end());
}

// The bytes of `utf8` in the ANSI code page when each character has a byte
// form of its own there; false otherwise.
bool ToAnsiExactly(const std::string& utf8, std::string& bytes) {
  // This case must return before the calls below: for CP_UTF8, WideCharToMultiByte rejects both
  // the no-best-fit flag and a used-default pointer.
  if (AnsiCodePage() == CP_UTF8) {
    bytes = utf8;  // every character has its form there
    return true;
  }
  const std::basic_string<WCHAR> wide = Utf16(utf8);
  // WideCharToMultiByte fails on a length of 0, so empty text is settled here; an empty result
  // from text that was not empty counts as no exact form.
  if (wide.empty()) {
    bytes.clear();
    return utf8.empty();
  }
  const int length = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  // The first call only measures. Without WC_NO_BEST_FIT_CHARS a character could turn into a
  // lookalike, such as "ł" into "l", and pass as exact; with it usedDefault is set instead.
  const int needed = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                         0, nullptr, &usedDefault);
  if (needed <= 0 || usedDefault) return false;
  std::string out(static_cast<size_t>(needed), '\0');
  usedDefault = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &out[0], needed,
                          nullptr, &usedDefault) != needed ||
      usedDefault) {
    return false;
  }
  // `bytes` is assigned only after full success, so a false return from the conversion leaves it
  // as it was.
  bytes = out;
  return true;
}

}  // namespace

unsigned AnsiCodePage() {
#if defined(_WIN32)
  return GetACP();
#else
  // Outside Windows the code page is fixed when the program is built.
  return MAILMIGRATE_ANSI_CODEPAGE;
#endif
}

std::vector<LegacyShape> LegacyShapes(std::string* ansiSample) {
  ansiSample->clear();
  // Code page 1252, for example, leaves "é ü ß ñ ø"; UTF-8 keeps the whole list.
  for (const char* candidate : kAnsiCandidates) {
    std::string bytes;
    if (ToAnsiExactly(candidate, bytes))
      *ansiSample += std::string(ansiSample->empty() ? "" : " ") + candidate;
  }
  const std::string ascii = "Plain ASCII text of a message, line by line.";
  const GeneratedMessage draftOne = Message(1, std::nullopt, "Draft one", "A draft, no UIDL.");
  GeneratedMessage shared = Message(5, "uidl-shared", "Filed twice", "One message, two folders.");
  // Row 5 has f_read 1, so this copy gets 0. Folder, read flag and history differ while UIDL and
  // source stay equal; row 7 below has the same UIDL with another source.
  GeneratedMessage filedAgain = CopyOf(shared, 6);
  filedAgain.f_folderid = 2;
  filedAgain.f_read = 1 - shared.f_read.value_or(0);
  filedAgain.f_history = "received; filed";
  const GeneratedMessage copied =
      Message(8, "uidl-copied", "Copied", "The same row three times under other ids.");
  GeneratedMessage copiedWithNull = CopyOf(copied, 10);
  copiedWithNull.f_cc = std::nullopt;  // NULL and an empty text are the same content

  // 6000 lines of 44 characters, each with its number, a space and a line break, make a body of
  // 304890 characters.
  GeneratedMessage longAscii =
      Message(12, "uidl-long-ascii", "A long message", LongText(ascii, 6000));
  longAscii.f_history = LongText("moved to another folder", 800);
  GeneratedMessage longCjk = Message(13, "uidl-long-cjk", "長いメッセージ",
                                     LongText("日本語のテキストと中文文本，한국어 텍스트。", 3000));
  longCjk.f_history = LongText("Ιστορικό: μετακινήθηκε", 600);

  GeneratedMessage greek =
      Message(14, "uidl-ελληνικά", "Καλημέρα κόσμε 😀",
              "Ελληνικό κείμενο, 日本語, 中文, 한국어 and emoji 😀🎉🚀 beside ASCII.");
  // Message set plain ASCII addresses; these lines replace them so that the address, history and
  // tag columns hold such text too.
  greek.f_from = "山田 太郎 <yamada@example.jp>";
  greek.f_to = "Σοφία <sofia@example.gr>";
  greek.f_cc = "李雷 <li@example.cn>";
  greek.f_bcc = "🙂 <smile@example.org>";
  greek.f_history = "received 📥";
  greek.f_tag = "重要 ⭐";
  GeneratedMessage mixed = Message(15, "uidl-mixed", "Привет, שלום, 🌍",
                                   "Кириллица, עברית, العربية, ไทย and 🌍 in one source.");
  mixed.f_tag = "Ωμέγα";

  // With an empty sample the row falls back to ASCII, so the shape still has a row to migrate.
  const std::string ansiText = ansiSample->empty() ? std::string("ASCII only") : *ansiSample;
  GeneratedMessage ansi = Message(16, "uidl-ansi", "In the ANSI code page: " + ansiText,
                                  "Characters of this machine's ANSI code page: " + ansiText);
  ansi.f_tag = ansiText;
  // The length 12 is needed: a string made from the bare literal would end at "before".
  GeneratedMessage withNul =
      Message(17, "uidl-nul", "A source holding U+0000", std::string("before\0after", 12));

  // The ids 1 to 17 are each used once across the shapes; an added row needs a new one. Row 11
  // repeats row 1 from another shape.
  return {
      {"NULL and empty UIDLs",
       {draftOne, Message(2, std::nullopt, "Draft two", "Another draft, no UIDL."),
        Message(3, "", "Sent one", "A sent item, empty UIDL."),
        Message(4, "", "Sent two", "Another sent item, empty UIDL.")}},
      {"one UIDL carried by several messages",
       {shared, filedAgain,
        Message(7, "uidl-shared", "Another account's message", "The same UIDL, another text.")}},
      {"exact copies", {copied, CopyOf(copied, 9), copiedWithNull, CopyOf(draftOne, 11)}},
      {"long memos (chains of long-value pages)", {longAscii, longCjk}},
      {"text outside the ANSI code page (Greek, CJK, emoji)", {greek, mixed}},
      {"text in the ANSI code page", {ansi}},
      {"a source holding U+0000", {withNul}},
  };
}

LegacyRow ExpectedOnThisMachine(const GeneratedMessage& message) {
  LegacyRow row = ExpectedRow(message);
  const std::string source = message.f_mimetext.value_or("");
  std::string bytes;
  // One character without an exact form switches the whole source to the StoredText form: the
  // emoji in row 14 does so under code page 1252, whereas a source whose only non-ASCII character
  // is "é" keeps its single byte E9 there. A NULL source is treated as empty.
  row.values[kExpectedSourceColumn] =
      ToAnsiExactly(source, bytes) ? bytes : jetwriter::StoredText(source);
  return row;
}

bool WriteLegacyStore(const std::string& path, const std::vector<LegacyShape>& shapes,
                      const std::string& password, std::string& error) {
  jetwriter::WriterOptions options;
  options.password = password;
  std::unique_ptr<jetwriter::JetWriter> writer =
      jetwriter::JetWriter::Create(path, jetwriter::LegacyStoreTable(), options, &error);
  if (!writer) return false;
  for (const LegacyShape& shape : shapes) {
    for (const GeneratedMessage& row : shape.rows) {
      // The first refused row ends the work, and Finish is not called.
      if (!writer->AppendRow(jetwriter::LegacyStoreRow(row), &error)) return false;
    }
  }
  // The store counts as written only when Finish succeeds too.
  return writer->Finish(&error);
}

}  // namespace selftest
