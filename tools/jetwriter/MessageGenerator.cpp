/*
 * Makes up a mailbox in which a row depends only on the seed, the message count, the size mix and
 * its index, so rows can be generated in any order, and again, with the same result. Generate
 * first settles the shape of a row: a message of its own, or one that borrows from an earlier row.
 * Own messages are built by MessageBuilder from a random stream, at the length SourceLength gives;
 * borrowing rows generate the earlier row again and take from it or alter it. Adding, removing or
 * reordering draws within a stream changes the data a seed stands for.
 */
#include "tools/jetwriter/MessageGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace jetwriter {

namespace {

// SplitMix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    // The state moves by a fixed odd step, so it passes through all 2^64 values before repeating;
    // the steps after it only scramble the copy that is returned.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Takes one draw whatever `n` is, and `n` must not be 0. The modulo favours low results, but
  // negligibly for an `n` this far below 2^64.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Percent(uint32_t p) { return Below(100) < p; }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // The pool's length is deduced, so a pool can grow without another change here, though that
  // alters which word a given draw selects.
  template <size_t N>
  const char* Pick(const char* const (&words)[N]) {
    return words[Below(static_cast<uint32_t>(N))];
  }

 private:
  uint64_t m_state;
};

// Streams of one message, independent of each other.
enum Stream : uint64_t { kSizeStream = 1, kContentStream = 2, kShapeStream = 3, kIdStream = 4 };

// Seed, index and stream are folded together and scrambled again, so neighbouring rows, and the
// streams of one row, start from unrelated states. A draw added to one stream leaves the others as
// they were.
Random StreamFor(uint64_t seed, uint32_t index, Stream stream) {
  Random mix(seed);
  Random second(mix.Next() ^ (uint64_t{index} * 0x9E3779B97F4A7C15ull) ^
                (uint64_t{stream} * 0xD1B54A32D192ED03ull));
  return Random(second.Next());
}

constexpr double kNormalMin = 2000, kNormalMax = 20000;
constexpr double kLargeMin = 100000, kLargeMax = 2000000;
constexpr double kHugeMin = 2000000, kHugeMax = 8000000;
// Applies to rows of the mixed sizes that are not huge.
constexpr uint32_t kLargePerMille = 1;
constexpr double kSmallMin = 500, kSmallMax = 1000;
// Mean source length of each mix at scale 1 (log-uniform within each band).
constexpr double kMixedMeanChars = 8600;
// The mean of a log-uniform band is (hi - lo) / ln(hi / lo), here 500 / ln 2, about 721.
constexpr double kSmallMeanChars = 722;
// Target for all sources together. With a mean of 8600 the lengths are scaled down from 104,652
// messages on, with 722 from 1,246,538 on.
constexpr double kSourceBudgetChars = 900e6;
// A floor applied after scaling, so a very large mailbox can exceed the budget.
constexpr size_t kMinSourceChars = 400;

double LogUniform(Random& random, double lo, double hi) {
  // Equal ratios are equally likely: between 2000 and 20000 a draw of 0.5 gives 2000 * sqrt(10),
  // about 6325, and not 11000. `lo` must be above 0.
  return lo * std::exp(random.Unit() * std::log(hi / lo));
}

// Word pools. None holds U+0000, U+0080..U+009F or U+FFFD.
const char* const kAsciiWords[] = {
    "the",     "meeting",  "report",   "please",   "find",     "attached",  "invoice",  "project",
    "update",  "schedule", "tomorrow", "regards",  "thanks",   "quarterly", "budget",   "review",
    "draft",   "customer", "order",    "shipping", "delivery", "address",   "contract", "proposal",
    "team",    "agenda",   "minutes",  "call",     "office",   "holiday",   "travel",   "flight",
    "hotel",   "confirm",  "question", "answer",   "issue",    "ticket",    "server",   "backup",
    "release", "version",  "notes",    "a",        "an",       "and",       "or",       "of",
    "to",      "in",       "on",       "for",      "with",     "we",        "you",      "it",
    "is",      "will",     "can",      "be",       "this",     "that",      "next",     "week",
    "month",   "year",     "today",    "soon"};
const char* const kWindows1252Words[] = {
    "café",   "naïve",    "Müller",  "Straße",   "façade",   "über",   "señor", "crème",
    "brûlée", "Ångström", "€100",    "“quoted”", "‘single’", "wait…",  "œuvre", "Žižek",
    "Škoda",  "™",        "—",       "£20",      "¡hola!",   "déjà",   "vu",    "Größe",
    "Öl",     "à",        "bientôt", "São",      "Paulo",    "Zürich", "Ærø",   "Ÿ"};
// Words outside Windows-1252, by script; the emoji are all past the BMP.
const char* const kCyrillicWords[] = {"Привет", "мир", "письмо", "отчёт", "встреча", "спасибо"};
const char* const kCjkWords[] = {"漢字", "日本語", "会議", "报告", "季度", "한국어"};
const char* const kEmojiWords[] = {"😀", "🎉", "📎", "🚀", "👍", "🙂"};
const char* const kOtherScriptWords[] = {"Ωμέγα", "ąę",    "Łódź",    "Ελλάδα",
                                         "שלום",  "مرحبا", "ภาษาไทย", "Ğüneş"};
// Characters past the BMP a subject may be cut inside of.
const uint32_t kSubjectEmoji[] = {0x1F600, 0x1F389, 0x1F4CE, 0x1F680};

const char* const kFirstNames[] = {"Anna", "Peter", "Maria", "John", "Olga",   "Chen", "Fatima",
                                   "Lars", "Sofia", "Ahmed", "Yuki", "Carlos", "Emma", "Ivan"};
const char* const kLastNames[] = {"Smith", "Meyer",  "Rossi",  "Novak",    "Kim",    "Silva",
                                  "Brown", "Jensen", "Dubois", "Kowalski", "Tanaka", "Garcia"};
const char* const kLatinNames[] = {"José Müller",    "Zoë Lefèvre", "Åsa Ødegård",
                                   "François Ñúñez", "Jürgen Weiß", "Inês Conceição"};
const char* const kCyrillicNames[] = {"Иван Петров", "Ольга Смирнова", "Дмитрий Ковалёв"};
const char* const kCjkNames[] = {"山田太郎", "李小龙", "김민준", "佐藤花子"};
const char* const kEmojiNames[] = {"Support 🛟", "Party 🎉 Team", "🌟 Newsletter"};
const char* const kDomains[] = {"example.com",  "example.org",     "mail.example.net",
                                "corp.example", "post.example.de", "yandex.example.ru",
                                "example.co.jp"};
const char* const kAsciiSubjects[] = {"Meeting tomorrow",
                                      "Invoice 2005-0113",
                                      "Re: project update",
                                      "Fwd: travel plans",
                                      "Quarterly report",
                                      "Your order has shipped",
                                      "Lunch?",
                                      "Server maintenance tonight",
                                      "Draft contract"};
const char* const kLatinSubjects[] = {"Réunion à 10h",     "Grüße aus Zürich", "Préstamo €500",
                                      "Ñandú – “urgente”", "Café crème…",      "Øl og smørrebrød"};
const char* const kCyrillicSubjects[] = {"Отчёт за квартал", "Привет из Москвы",
                                         "Re: Встреча в пятницу"};
const char* const kCjkSubjects[] = {"会議の予定", "季度报告", "안녕하세요", "お見積りのご依頼"};
const char* const kEmojiSubjects[] = {"Happy birthday 🎂🎉", "Launch day 🚀", "😀 Weekend photos",
                                      "Tickets 🎟️ confirmed"};
const char* const kTags[] = {"work", "private",   "important", "later", "личное",
                             "重要", "⭐ starred", "😀",         "Büro",  "follow-up"};

// UTF-16 units of a UTF-8 text.
size_t Units(const std::string& utf8) {
  size_t units = 0;
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // A lone surrogate in its three-byte form counts as one unit, since its lead byte ED is below
    // F0.
    if ((u & 0xC0) != 0x80) units += u >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The UTF-8 of `cp`, or for a surrogate its three-byte WTF-8 form.
std::string Encode(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Surrogates are not refused: 0xD83D takes this branch and becomes ED A0 BD, which Subject
    // needs for a text cut inside a pair.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

// Appends `utf8` cut so the whole stays within `max_units` UTF-16 units.
std::string FitUnits(const std::string& utf8, size_t max_units) {
  // The result is a prefix of whole characters: the lead byte gives both the byte length and the
  // units, so well-formed input is not cut inside a character. A four-byte character with only one
  // unit left is dropped whole, which leaves the result one unit short of the limit.
  size_t units = 0, n = 0;
  while (n < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[n]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    const size_t need = length == 4 ? 2 : 1;
    if (units + need > max_units) break;
    units += need;
    n += length;
  }
  return utf8.substr(0, n);
}

// A header value as MIME writes it: ASCII as it is, anything else as one
// RFC 2047 encoded word.
std::string HeaderText(const std::string& utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return utf8;
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "=?UTF-8?B?";
  // Base64: three bytes form a 24-bit group that is read as four six-bit indexes, with = for the
  // missing bytes of the last group. "é" is C3 A9, the group C3A900, the indexes 48, 58 and 36,
  // and so w6k=.
  for (size_t n = 0; n < utf8.size(); n += 3) {
    const size_t left = utf8.size() - n;
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(utf8[n])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(utf8[n + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(utf8[n + 2]);
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(left > 2 ? kAlphabet[group & 63] : '=');
  }
  return out + "?=";
}

// Cuts `text` to `chars` code points, or pads it with ASCII to that length.
void FitChars(std::string* text, size_t chars) {
  size_t count = 0, n = 0;
  // Stops at the end of the text or at `chars`, whichever comes first, so the subtraction for the
  // padding cannot go below zero. Afterwards the text holds exactly `chars` code points, whatever
  // its size in bytes.
  while (n < text->size() && count < chars) {
    const auto c = static_cast<unsigned char>((*text)[n]);
    n += c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    ++count;
  }
  text->resize(n);
  text->append(chars - count, '.');
}

// A date as MIME headers write it, in UTC.
std::string DateHeader(int32_t date) {
  // Day 0, 1970-01-01, was a Thursday, so the table starts there; day 11323 is 11323 % 7 = 4, Mon.
  // `date` must not be negative, or the remainders used as index and time of day would be negative
  // too.
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  const int64_t days = date / 86400, seconds = date % 86400;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. For date 978307200, days is 11323, z 730791, era 5, doe 306, yoe 0, doy 306 and mp 10;
  // that gives day 1 and month 1, and January adds one to year 2000: 1 Jan 2001.
  const int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[days % 7],
                static_cast<int>(day), kMonths[month - 1], static_cast<int>(year),
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

// Builds one message from its own copy of a random stream. The methods draw from m_random in the
// order they are called, so moving a call in Build changes the values drawn after it.
class MessageBuilder {
 public:
  MessageBuilder(Random random, uint32_t index) : m_random(random), m_index(index) {}

  GeneratedMessage Build(size_t source_chars);

 private:
  // The order matters: AppendText and Build compare scripts, taking those after kLatin as the ones
  // with words outside Windows-1252.
  enum Script { kAscii, kLatin, kCyrillic, kCjk, kEmoji, kOtherScripts };
  // A subject as the message's header gives it, and as the column holds it.
  struct Subjects {
    // The two differ only for a subject cut inside an emoji: the header keeps the whole character,
    // the column just its high half.
    std::string header;
    std::string column;
  };
  Script PickScript(uint32_t ascii_percent);
  Script PickSourceScript();
  std::string Address(bool allow_non_ascii);
  std::string AddressList(uint32_t most, bool allow_non_ascii);
  Subjects Subject();
  std::string Uidl();
  std::string History(int32_t date);
  void AppendText(std::string* out, size_t chars, Script script);
  void AppendBase64(std::string* out, size_t chars);

  Random m_random;
  uint32_t m_index;
};

MessageBuilder::Script MessageBuilder::PickScript(uint32_t ascii_percent) {
  if (m_random.Percent(ascii_percent)) return kAscii;
  // Splits the non-ASCII rest into 40% Latin and 20% each of Cyrillic, CJK and emoji; with
  // `ascii_percent` 80 that is 8, 4, 4 and 4 in a hundred. kOtherScripts is not returned here,
  // only by PickSourceScript.
  switch (m_random.Below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return kLatin;
    case 4:
    case 5:
      return kCyrillic;
    case 6:
    case 7:
      return kCjk;
    default:
      return kEmoji;
  }
}

// Of every hundred sources: 80 ASCII, 15 with Windows-1252 characters, and
// beside those 2 with Cyrillic, 1 with CJK, 1 with emoji and 1 with other
// scripts.
MessageBuilder::Script MessageBuilder::PickSourceScript() {
  const uint32_t roll = m_random.Below(100);
  if (roll < 80) return kAscii;
  if (roll < 95) return kLatin;
  if (roll < 97) return kCyrillic;
  if (roll < 98) return kCjk;
  if (roll < 99) return kEmoji;
  return kOtherScripts;
}

std::string MessageBuilder::Address(bool allow_non_ascii) {
  const std::string first = m_random.Pick(kFirstNames), last = m_random.Pick(kLastNames);
  // The mailbox is made from the ASCII names and keeps them when the display name is replaced
  // below, so Build can write the bare address into Return-Path without encoding it.
  std::string mailbox = first + "." + last;
  for (char& c : mailbox) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string address = mailbox + "@" + m_random.Pick(kDomains);
  std::string name = first + " " + last;
  if (allow_non_ascii) {
    switch (PickScript(80)) {
      case kAscii:
        break;
      case kLatin:
        name = m_random.Pick(kLatinNames);
        break;
      case kCyrillic:
        name = m_random.Pick(kCyrillicNames);
        break;
      case kCjk:
        name = m_random.Pick(kCjkNames);
        break;
      case kEmoji:
      case kOtherScripts:
        name = m_random.Pick(kEmojiNames);
        break;
    }
  }
  // Drawn after the name, so a bare address uses up the draws for a name as well.
  if (m_random.Percent(15)) return address;
  return "\"" + name + "\" <" + address + ">";
}

std::string MessageBuilder::AddressList(uint32_t most, bool allow_non_ascii) {
  std::string list = Address(allow_non_ascii);
  // Gives 0 to `most` - 1 further addresses, so 1 to `most` in all; `most` must not be 0.
  const uint32_t more = m_random.Below(most);
  for (uint32_t n = 0; n < more; ++n) list += ", " + Address(allow_non_ascii);
  // 255 units is the limit of the text columns. For To and Cc the same cut list goes into the
  // column and the message header, so the two agree.
  return FitUnits(list, 255);
}

MessageBuilder::Subjects MessageBuilder::Subject() {
  std::string subject;
  switch (PickScript(75)) {
    case kAscii:
      subject = m_random.Pick(kAsciiSubjects);
      break;
    case kLatin:
      subject = m_random.Pick(kLatinSubjects);
      break;
    case kCyrillic:
      subject = m_random.Pick(kCyrillicSubjects);
      break;
    case kCjk:
      subject = m_random.Pick(kCjkSubjects);
      break;
    case kEmoji:
    case kOtherScripts:
      subject = m_random.Pick(kEmojiSubjects);
      break;
  }
  if (m_random.Percent(20)) subject = "Re: " + subject;
  // The filling below counts bytes, not units. Only the short pool subject at the front can hold
  // non-ASCII text, so 400 bytes are still well over 255 units and the cuts take effect.
  if (m_random.Percent(5)) {
    // A long subject, near the column's limit.
    while (subject.size() < 400) subject += std::string(" ") + m_random.Pick(kAsciiWords);
    if (m_random.Percent(10)) {
      // Cut at 255 units by a writer blind to pairs: 254 units, then the high half of an emoji.
      std::string head = FitUnits(subject, 254);
      // FitUnits stops at 253 units when a pair would straddle the limit. The padding makes the
      // head exactly 254, so that the high half lands on unit 255, the column's last.
      head.append(254 - Units(head), '.');
      const uint32_t emoji = kSubjectEmoji[m_random.Below(4)];
      // For 0x1F600, 0xF600 >> 10 is 0x3D, so the high half is 0xD83D. The header's subject then
      // has 256 units and the column's 255.
      const uint32_t high = 0xD800 + ((emoji - 0x10000) >> 10);
      return {head + Encode(emoji), head + Encode(high)};
    }
  }
  subject = FitUnits(subject, 255);
  return {subject, subject};
}

std::string MessageBuilder::Uidl() {
  char text[96];
  // Drawn before the form is chosen, so each form uses it up. Each form also carries m_index + 1,
  // so two rows do not get the same UIDL here; shared, empty and NULL ones come from Generate.
  const unsigned long long hex = m_random.Next();
  switch (m_random.Below(20)) {
    case 0:
      std::snprintf(text, sizeof text, "%u.%llu@pop.example.com", m_index + 1,
                    static_cast<unsigned long long>(m_random.Below(1000000)));
      return text;
    case 1:
      std::snprintf(text, sizeof text, "ñandú-%u-Ж%04llx", m_index + 1, hex & 0xFFFF);
      return text;
    case 2:
      std::snprintf(text, sizeof text, "メール%u", m_index + 1);
      return text;
    default:
      std::snprintf(text, sizeof text, "UID%08u-%016llx", m_index + 1, hex);
      return text;
  }
}

std::string MessageBuilder::History(int32_t date) {
  std::string history;
  // The inner draw comes first and picks the range: two histories in a hundred have 1 to 120
  // lines, the others 1 to 5.
  const uint32_t lines = 1 + m_random.Below(m_random.Percent(2) ? 120 : 5);
  static const char* const kEvents[] = {"received",         "read",    "replied",   "forwarded",
                                        "moved to Archive", "flagged", "переслано", "已读"};
  for (uint32_t n = 0; n < lines; ++n) {
    history +=
        DateHeader(date + static_cast<int32_t>(n) * 3600) + " " + m_random.Pick(kEvents) + "\r\n";
  }
  return history;
}

// The text of `script`: kAscii ASCII only; kLatin also Windows-1252 words;
// the others also words of that script, the first word one of them.
void MessageBuilder::AppendText(std::string* out, size_t chars, Script script) {
  size_t written = 0, line = 0;
  while (written < chars) {
    const char* word;
    // The first word makes no draw and counts as roll 0, which falls in the script's own pool (for
    // kLatin the Windows-1252 one), so even a short text shows its script. Later words of the
    // other scripts are 8% from that script, 12% Windows-1252 and the rest ASCII; for kLatin 20%
    // are Windows-1252.
    const uint32_t roll = written == 0 ? 0 : m_random.Below(100);
    if (script > kLatin && roll < 8) {
      switch (script) {
        case kCyrillic:
          word = m_random.Pick(kCyrillicWords);
          break;
        case kCjk:
          word = m_random.Pick(kCjkWords);
          break;
        case kEmoji:
          word = m_random.Pick(kEmojiWords);
          break;
        default:
          word = m_random.Pick(kOtherScriptWords);
          break;
      }
    } else if (script >= kLatin && roll < 20) {
      word = m_random.Pick(kWindows1252Words);
    } else {
      word = m_random.Pick(kAsciiWords);
    }
    // Counted in characters, as `chars` and the line width are; bytes would make Cyrillic or CJK
    // text come out too short.
    size_t length = 0;
    for (const char* p = word; *p != '\0'; ++p)
      length += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    out->append(word);
    line += length + 1;
    written += length + 1;
    if (line > 68) {
      const bool paragraph = m_random.Percent(10);
      out->append(paragraph ? "\r\n\r\n" : "\r\n");
      // The word's separator is already counted as one character, so CR LF adds one more and an
      // empty line, four characters in all, adds three.
      written += paragraph ? 3 : 1;
      line = 0;
    } else {
      out->push_back(' ');
    }
  }
}

void MessageBuilder::AppendBase64(std::string* out, size_t chars) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Whole lines of 76 characters and CR LF, rounded up past `chars`: 1000 gives 12 + 1 = 13 lines,
  // 1014 characters. Even 0 gives one line.
  const size_t lines = chars / 78 + 1;
  out->reserve(out->size() + lines * 78);
  char line[78];
  for (size_t n = 0; n < lines; ++n) {
    for (int k = 0; k < 76; k += 8) {
      const uint64_t bits = m_random.Next();
      // One draw yields eight characters from its low 48 bits. A line needs 76, so its tenth draw
      // supplies only the last four.
      for (int j = 0; j < 8 && k + j < 76; ++j) line[k + j] = kAlphabet[(bits >> (6 * j)) & 63];
    }
    line[76] = '\r';
    line[77] = '\n';
    out->append(line, sizeof line);
  }
}

GeneratedMessage MessageBuilder::Build(size_t source_chars) {
  GeneratedMessage m;
  // Provisional: Generate replaces it with the id from IdOf.
  m.f_id = static_cast<int32_t>(m_index + 1);
  m.f_uidl = Uidl();
  // The span is 3652 days, so dates are never negative, as DateHeader needs, and stay far enough
  // below the 32-bit limit for the hours and days added to them in histories.
  const int32_t date = 978307200 + static_cast<int32_t>(m_random.Below(315532800));  // 2001-2010
  m.f_date = date;
  // These texts are used twice, in the source's headers and in the columns. The rolls further down
  // can leave a column NULL or empty while the header keeps its text.
  const std::string from = Address(true);
  const std::string to = AddressList(3, true);
  const bool has_cc = m_random.Percent(35);
  const std::string cc = has_cc ? AddressList(4, true) : std::string();
  const Subjects subject = Subject();

  // Of a hundred rolls, 0 and 1 leave the subject NULL, 2 to 4 make it empty and the rest store
  // it.
  const uint32_t subject_roll = m_random.Below(100);
  if (subject_roll >= 5) m.f_subject = subject.column;
  else if (subject_roll >= 2) m.f_subject = "";
  if (!m_random.Percent(1)) m.f_from = from;
  if (!m_random.Percent(1)) m.f_to = to;
  if (has_cc) m.f_cc = cc;
  else if (m_random.Percent(15)) m.f_cc = "";
  // Of a hundred rows ten get a list, with ASCII names only, five an empty text and the rest NULL.
  // Bcc is not written into the source's headers.
  const uint32_t bcc_roll = m_random.Below(100);
  if (bcc_roll < 10) m.f_bcc = AddressList(2, false);
  else if (bcc_roll < 15) m.f_bcc = "";
  const uint32_t tag_roll = m_random.Below(100);
  if (tag_roll < 20) m.f_tag = m_random.Pick(kTags);
  else if (tag_roll < 30) m.f_tag = "";
  if (!m_random.Percent(40)) m.f_history = History(date);

  // The source: headers, then text, then attachments filling the rest.
  Script script = PickSourceScript();
  // Characters past the BMP take two UTF-16 units; the longest sources keep
  // to one unit a character to stay within a memo's 8,388,607 units.
  if (source_chars > 1000000 && script > kLatin) script = kLatin;
  // Above 40000 characters nine tenths are set aside for attachments: 2,000,000 gives 1,800,000
  // for them and 200,000 for the headers and the text.
  const size_t large_part = source_chars > 40000 ? source_chars * 9 / 10 : 0;
  const uint32_t attachments = large_part > 0         ? 1 + m_random.Below(3)
                               : m_random.Percent(15) ? 1
                                                      : 0;
  std::string source;
  // Leaves room for multi-byte characters and for pieces that run past the target, since growing a
  // source of several million bytes would copy it again.
  source.reserve(source_chars + source_chars / 4 + 1024);
  char boundary[40];
  std::snprintf(boundary, sizeof boundary, "----=_Part_%u_%08x", m_index + 1,
                m_random.Below(0x7FFFFFFF));
  // Takes what stands between the last < and the closing >. An address without a display name has
  // no < and is used whole.
  const size_t open = from.rfind('<');
  const std::string bare =
      open == std::string::npos ? from : from.substr(open + 1, from.size() - open - 2);
  source += "Return-Path: <" + bare + ">\r\n";
  source += "Received: from relay.example.net by pop.example.com; " + DateHeader(date) + "\r\n";
  source += "Message-ID: <" + std::to_string(m_index + 1) + "." +
            std::to_string(m_random.Below(100000)) + "@mail.example.com>\r\n";
  source += "Date: " + DateHeader(date) + "\r\nFrom: " + HeaderText(from) +
            "\r\nTo: " + HeaderText(to) + "\r\n";
  if (has_cc) source += "Cc: " + HeaderText(cc) + "\r\n";
  source += "Subject: " + HeaderText(subject.header) + "\r\nMIME-Version: 1.0\r\n";
  if (attachments > 0) {
    source += std::string("Content-Type: multipart/mixed; boundary=\"") + boundary + "\"\r\n\r\n";
    source += std::string("--") + boundary + "\r\n";
  }
  source += script == kAscii
                ? "Content-Type: text/plain; charset=us-ascii\r\n"
                : "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n";
  source += "\r\n";
  const size_t text_chars = source_chars > large_part ? source_chars - large_part : 0;
  // What is written so far is ASCII, because HeaderText encodes everything else, so its bytes are
  // its characters. When the headers alone reach the share, no text is added.
  AppendText(&source, text_chars > source.size() ? text_chars - source.size() : 0, script);
  for (uint32_t n = 0; n < attachments; ++n) {
    source += std::string("\r\n--") + boundary +
              "\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(n + 1) +
              ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const size_t part = large_part > 0 ? large_part / attachments : 1000 + m_random.Below(3000);
    AppendBase64(&source, part);
  }
  if (attachments > 0) source += std::string("\r\n--") + boundary + "--\r\n";
  // One source in 200 holds U+0000: two in 1000 at its start, three in its middle.
  const uint32_t nul_roll = m_random.Below(1000);
  if (nul_roll < 2) {
    source.insert(source.begin(), '\0');
  } else if (nul_roll < 5) {
    // Moves past continuation bytes, so that the zero byte goes between two characters and does
    // not break one apart.
    size_t middle = source.size() / 2;
    while (middle < source.size() && (static_cast<unsigned char>(source[middle]) & 0xC0) == 0x80)
      ++middle;
    source.insert(middle, 1, '\0');
  }
  // Has to come after U+0000 is inserted, so that it counts in the length. The pieces above only
  // approximate `source_chars`; from here the source has exactly that many code points, the number
  // f_size gives.
  FitChars(&source, source_chars);

  const uint32_t body_roll = m_random.Below(1000);
  // Of a thousand rolls, 0 and 1 leave the source NULL and 2 and 3 make it empty. `source` may
  // have been moved away after this, so the lines below look at m.f_mimetext.
  if (body_roll >= 4) m.f_mimetext = std::move(source);
  else if (body_roll >= 2) m.f_mimetext = "";
  m.f_size = static_cast<int32_t>(m.f_mimetext ? source_chars : 0);
  // Folders 0 to 12, the range Generate wraps around with kFolders when it moves a copy; the two
  // must agree.
  if (!m_random.Percent(1)) m.f_folderid = static_cast<int32_t>(m_random.Below(13));
  if (!m_random.Percent(1)) m.f_read = m_random.Percent(70) ? 1 : 0;
  m.f_attachmentcount = static_cast<int32_t>(attachments);
  m.f_hasbody = m.f_mimetext && !m.f_mimetext->empty() ? 1 : 0;
  m.f_deleted = m_random.Percent(3) ? 1 : 0;
  return m;
}

// How a row relates to the rows before it.
enum class RowKind {
  kOriginal,      // a message of its own, with a UIDL of its own
  kDraft,         // a message of its own with a NULL UIDL
  kSent,          // a message of its own with an empty UIDL
  kOtherAccount,  // a message of its own carrying an earlier row's UIDL
  kOtherFolder,   // an earlier row's message filed again in another folder: another message
  kRepeat         // an earlier row again under another f_id: the same message
};

constexpr uint32_t kEarlierWindow = 200;  // copies and repeats take one of this many rows before
constexpr uint32_t kIdBlock = 16;         // rows per block of ids
constexpr uint32_t kIdsLeftOutPerBlock = 2;
constexpr int32_t kFolders = 13;

}  // namespace

// Worked out from draws alone, without building a message, which keeps following a chain of copies
// back to its source cheap.
struct MessageGenerator::RowShape {
  RowKind kind = RowKind::kOriginal;
  uint32_t earlier = 0;  // the row copied, repeated or whose UIDL is carried
  uint32_t source = 0;   // the row whose source this row holds
  uint64_t detail = 0;   // further choices of the row
};

MessageGenerator::MessageGenerator(uint64_t seed, uint32_t message_count, SourceSizes sizes)
    : m_seed(seed), m_count(message_count), m_sizes(sizes) {
  // For 200,000 messages of the mixed sizes the plan is 1.72e9 characters, so lengths are
  // multiplied by about 0.52. Smaller plans keep a scale of 1.
  const double planned = static_cast<double>(message_count) *
                         (sizes == SourceSizes::kSmall ? kSmallMeanChars : kMixedMeanChars);
  m_scale = planned > kSourceBudgetChars ? kSourceBudgetChars / planned : 1.0;
}

bool MessageGenerator::IsHuge(uint32_t index) const {
  if (m_sizes == SourceSizes::kSmall) return false;
  // With 100 messages row 50 is huge, with 20,000 rows 4000, 10000 and 16000. The number of huge
  // sources is thus fixed and does not grow with the mailbox.
  return (m_count >= 50 && index == m_count / 2) ||
         (m_count >= 20000 && (index == m_count / 5 || index == m_count / 5 * 4));
}

// Of a hundred rolls, two give drafts, two sent messages, three copies in another folder, one a
// borrowed UIDL, two repeats and ninety originals. Row 0 has nothing before it, so rolls 4 to 9
// leave it an original. For a copy or repeat the earlier row is asked in turn, so `source` names
// the row at the start of the chain.
MessageGenerator::RowShape MessageGenerator::ShapeOf(uint32_t index) const {
  Random random = StreamFor(m_seed, index, kShapeStream);
  RowShape shape;
  shape.source = index;
  const uint32_t roll = random.Below(100);
  shape.detail = random.Next();
  if (roll < 2) {
    shape.kind = RowKind::kDraft;
  } else if (roll < 4) {
    shape.kind = RowKind::kSent;
  } else if (roll < 10 && index > 0) {
    // Lies below `index`, which is what ends the recursion here and in Generate. For index 5 the
    // draw is 0 to 4 and gives rows 4 down to 0; later rows reach back 200 at most.
    shape.earlier = index - 1 - random.Below(std::min(index, kEarlierWindow));
    shape.kind = roll < 7   ? RowKind::kOtherFolder
                 : roll < 8 ? RowKind::kOtherAccount
                            : RowKind::kRepeat;
    if (shape.kind != RowKind::kOtherAccount) {
      shape.source = ShapeOf(shape.earlier).source;
      // A huge source twice could take a store past what a Jet file holds.
      if (IsHuge(shape.source)) {
        // `earlier` stays set, but Generate does not read it for an original.
        shape.kind = RowKind::kOriginal;
        shape.source = index;
      }
    }
  }
  return shape;
}

uint32_t MessageGenerator::SourceRow(uint32_t index) const { return ShapeOf(index).source; }

int32_t MessageGenerator::IdOf(uint32_t index) const {
  // Each block leaves out kIdsLeftOutPerBlock ids: some after a random row of the block, the
  // rest after its last row, so ids rise strictly.
  const uint32_t block = index / kIdBlock;
  // Keyed by the block and not the row, so that the 16 rows of a block agree on where its gap
  // lies.
  Random random = StreamFor(m_seed, block, kIdStream);
  const uint32_t gap_after = 1 + random.Below(kIdBlock - 1);
  const uint32_t inner_gap = random.Below(kIdsLeftOutPerBlock);
  // Index 20 is row 4 of block 1: 20 + 1 + 2 = 23, or 24 when inner_gap is 1 and gap_after is at
  // most 4. A block spans 18 ids and its rows reach the 17th at most, so they cannot run into the
  // next block.
  const int64_t id = int64_t{index} + 1 + int64_t{block} * kIdsLeftOutPerBlock +
                     (index % kIdBlock >= gap_after ? inner_gap : 0);
  return static_cast<int32_t>(id);
}

size_t MessageGenerator::SourceLength(uint32_t index) const {
  // The size is drawn from the stream of the row that owns the source, so copies and repeats give
  // the same length as that row.
  const uint32_t source = SourceRow(index);
  Random random = StreamFor(m_seed, source, kSizeStream);
  double chars;
  if (m_sizes == SourceSizes::kSmall) {
    chars = LogUniform(random, kSmallMin, kSmallMax);
  } else if (IsHuge(source)) {
    chars = kHugeMin + random.Unit() * (kHugeMax - kHugeMin);
  } else if (random.Below(1000) < kLargePerMille) {
    chars = LogUniform(random, kLargeMin, kLargeMax);
  } else {
    chars = LogUniform(random, kNormalMin, kNormalMax);
  }
  // The scale applies to each band, the huge one included, and the floor comes last: 2000
  // characters at a scale of 0.1 become 400, not 200.
  return std::max(kMinSourceChars, static_cast<size_t>(chars * m_scale));
}

// Called only for kinds that hold a source of their own, so the length is drawn from this row's
// own stream.
GeneratedMessage MessageGenerator::Original(uint32_t index) const {
  MessageBuilder builder(StreamFor(m_seed, index, kContentStream), index);
  GeneratedMessage m = builder.Build(SourceLength(index));
  m.message = index;
  return m;
}

// A borrowing row generates the earlier one anew, which may borrow in turn; this ends because each
// step goes to a lower index. Nothing is kept between calls, so a long chain costs more.
GeneratedMessage MessageGenerator::Generate(uint32_t index) const {
  const RowShape shape = ShapeOf(index);
  GeneratedMessage m;
  switch (shape.kind) {
    case RowKind::kOriginal:
      m = Original(index);
      break;
    case RowKind::kDraft:
      m = Original(index);
      m.f_uidl.reset();
      break;
    case RowKind::kSent:
      m = Original(index);
      m.f_uidl = "";
      break;
    case RowKind::kOtherAccount:
      m = Original(index);
      // The whole earlier row is generated for this one field, which may itself be NULL or empty.
      m.f_uidl = Generate(shape.earlier).f_uidl;
      break;
    case RowKind::kOtherFolder: {
      m = Generate(shape.earlier);
      // Being in another folder makes it a message of its own, so it takes its own index in place
      // of the inherited one.
      m.message = index;
      const int32_t folder = m.f_folderid.value_or(0);
      // The step is 1 to 12 in a ring of 13, so the copy never lands in the folder it came from:
      // folder 5 with a step of 12 gives 17 % 13 = 4. A NULL folder counts as 0.
      const int32_t moved =
          (folder + 1 + static_cast<int32_t>(shape.detail % (kFolders - 1))) % kFolders;
      m.f_folderid = moved;
      // One copy in three has its read flag flipped; NULL counts as unread and becomes 1.
      if ((shape.detail >> 8) % 3 == 0) m.f_read = m.f_read.value_or(0) != 0 ? 0 : 1;
      // The copy's own history line tells it from every other copy of the same message.
      m.f_history = m.f_history.value_or("") +
                    DateHeader(*m.f_date + 86400 + static_cast<int32_t>(index)) +
                    " copied to folder " + std::to_string(moved) + "\r\n";
      break;
    }
    case RowKind::kRepeat:
      // Keeps the inherited `message`, so even a repeat of a repeat points to the first row that
      // holds the message.
      m = Generate(shape.earlier);
      if ((shape.detail >> 8) % 2 == 0) {
        // A migration stores NULL and empty text alike: still the same message.
        for (std::optional<std::string>* text :
             {&m.f_uidl, &m.f_subject, &m.f_cc, &m.f_bcc, &m.f_tag, &m.f_history}) {
          // NULL becomes empty and empty becomes NULL, while a field with text stays as it is.
          // Sender, recipient and source are not in the list and are kept as inherited.
          if (!*text) *text = "";
          else if ((*text)->empty()) text->reset();
        }
      }
      break;
  }
  // Set last for every kind, since a copied row brings the id of the earlier row with it.
  m.f_id = IdOf(index);
  return m;
}

}  // namespace jetwriter
