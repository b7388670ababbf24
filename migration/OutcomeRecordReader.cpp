// ReadOutcomeRecord: a strict reader of the one-line JSON object that
// FormatOutcomeRecord writes, for programs that look at records. The library
// itself only writes records and does not link this.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "migration/OutcomeRecord.h"
#include "support/FileSystem.h"
#include "support/TextEncoding.h"

namespace {

constexpr size_t kMaxRecordBytes = size_t{1} << 20;

class CRecordParser {
 public:
  explicit CRecordParser(const std::string& text) : m_text(text) {}

  bool Parse(AccountOutcome& outcome) {
    SkipBlank();
    if (!Take('{')) return false;
    bool formatSeen = false;
    SkipBlank();
    if (!Take('}')) {
      do {
        std::string name;
        SkipBlank();
        if (!String(name)) return false;
        SkipBlank();
        if (!Take(':')) return false;
        SkipBlank();
        if (!Member(name, outcome, formatSeen)) return false;
        SkipBlank();
      } while (Take(','));
      if (!Take('}')) return false;
    }
    SkipBlank();
    return formatSeen && m_at == m_text.size();
  }

 private:
  bool Member(const std::string& name, AccountOutcome& outcome, bool& formatSeen) {
    if (name == "format") {
      int64_t format = 0;
      formatSeen = Integer(format) && format == 1;
      return formatSeen;
    }
    if (name == "library") return String(outcome.libraryVersion);
    if (name == "account") return String(outcome.account);
    if (name == "started") return Time(outcome.startedUnixSeconds);
    if (name == "seconds") return Decimal(outcome.seconds);
    if (name == "finished") return Bool(outcome.finished);
    if (name == "legacy_store") return LegacyStore(outcome.legacyStore);
    if (name == "set_aside_as") return String(outcome.setAsideAs);
    if (name == "listed") return Integer(outcome.listed);
    if (name == "counted") return Integer(outcome.counted);
    if (name == "distinct") return Integer(outcome.distinct);
    if (name == "held") return Integer(outcome.held);
    if (name == "written") return Integer(outcome.written);
    if (name == "unreadable") return Integer(outcome.unreadable);
    if (name == "reason") return Reason(outcome.problem.reason);
    if (name == "detail") return String(outcome.problem.detail);
    if (name == "page") return Integer(outcome.problem.page);
    if (name == "unreadable_rows") return Rows(outcome.unreadableRows);
    if (name == "retryable" || name == "unreadable_rows_cut") {
      bool ignored = false;  // follows from other members
      return Bool(ignored);
    }
    return SkipValue(0);
  }

  bool Rows(std::vector<UnreadableRow>& rows) {
    rows.clear();
    if (!Take('[')) return false;
    SkipBlank();
    if (Take(']')) return true;
    do {
      SkipBlank();
      UnreadableRow row;
      if (!Take('{')) return false;
      SkipBlank();
      if (!Take('}')) {
        do {
          std::string name;
          SkipBlank();
          if (!String(name)) return false;
          SkipBlank();
          if (!Take(':')) return false;
          SkipBlank();
          bool ok = false;
          if (name == "id") {
            row.idKnown = !Literal("null");
            int64_t id = 0;
            ok = !row.idKnown || (Integer(id) && id >= INT32_MIN && id <= INT32_MAX);
            row.id = row.idKnown ? static_cast<int32_t>(id) : 0;
          } else if (name == "column") {
            ok = String(row.column);
          } else if (name == "why") {
            ok = String(row.why);
          } else {
            ok = SkipValue(0);
          }
          if (!ok) return false;
          SkipBlank();
        } while (Take(','));
        if (!Take('}')) return false;
      }
      rows.push_back(row);
      SkipBlank();
    } while (Take(','));
    return Take(']');
  }

  bool LegacyStore(AccountOutcome::LegacyStore& store) {
    std::string name;
    if (!String(name)) return false;
    if (name == "deleted") {
      store = AccountOutcome::LegacyStore::kDeleted;
    } else if (name == "absent") {
      store = AccountOutcome::LegacyStore::kAbsent;
    } else if (name == "kept") {
      store = AccountOutcome::LegacyStore::kKept;
    } else if (name == "set-aside") {
      store = AccountOutcome::LegacyStore::kSetAside;
    } else {
      return false;
    }
    return true;
  }

  bool Reason(OutcomeReason& reason) {
    std::string code;
    if (!String(code)) return false;
    for (int n = 0; n <= static_cast<int>(OutcomeReason::kLegacyNotDeleted); ++n) {
      const auto candidate = static_cast<OutcomeReason>(n);
      if (code == OutcomeReasonCode(candidate)) {
        reason = candidate;
        return true;
      }
    }
    return false;
  }

  // "YYYY-MM-DDThh:mm:ssZ" as Unix seconds.
  bool Time(int64_t& unixSeconds) {
    std::string text;
    if (!String(text) || text.size() != 20) return false;
    const char* pattern = "dddd-dd-ddTdd:dd:ddZ";
    for (size_t n = 0; n < text.size(); ++n) {
      const bool digit = text[n] >= '0' && text[n] <= '9';
      if (pattern[n] == 'd' ? !digit : text[n] != pattern[n]) return false;
    }
    const auto field = [&](size_t at, size_t length) {
      return static_cast<int64_t>(std::stoll(text.substr(at, length)));
    };
    const int64_t year = field(0, 4);
    const int64_t month = field(5, 2);
    const int64_t day = field(8, 2);
    const int64_t hour = field(11, 2);
    const int64_t minute = field(14, 2);
    const int64_t second = field(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
      return false;
    }
    // A civil date to days since 1970-01-01 (eras of 400 years from 0000-03-01).
    const int64_t shiftedYear = month <= 2 ? year - 1 : year;
    const int64_t era = shiftedYear / 400;
    const int64_t yearOfEra = shiftedYear - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    unixSeconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
  }

  bool Bool(bool& value) {
    if (Literal("true")) {
      value = true;
      return true;
    }
    if (Literal("false")) {
      value = false;
      return true;
    }
    return false;
  }

  // A JSON number without fraction or exponent.
  bool Integer(int64_t& value) {
    const size_t start = m_at;
    Take('-');
    if (!Digits()) return false;
    errno = 0;
    char* end = nullptr;
    const std::string text = m_text.substr(start, m_at - start);
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = parsed;
    return true;
  }

  // A non-negative number with an optional fraction, read without the C
  // runtime's locale.
  bool Decimal(double& value) {
    const size_t start = m_at;
    if (!Digits()) return false;
    double result = 0;
    for (size_t n = start; n < m_at; ++n) result = result * 10 + (m_text[n] - '0');
    if (Take('.')) {
      const size_t fraction = m_at;
      if (!Digits()) return false;
      double scale = 0.1;
      for (size_t n = fraction; n < m_at; ++n, scale /= 10) result += (m_text[n] - '0') * scale;
    }
    value = result;
    return true;
  }

  bool Digits() {
    const size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
    return m_at > start;
  }

  // A JSON string, its escapes decoded into UTF-8; the text must be UTF-8
  // without raw control characters.
  bool String(std::string& value) {
    value.clear();
    if (!Take('"')) return false;
    while (m_at < m_text.size()) {
      const auto c = static_cast<unsigned char>(m_text[m_at++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        value += static_cast<char>(c);
        continue;
      }
      if (m_at >= m_text.size()) return false;
      const char escape = m_text[m_at++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          value += escape;
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case 'u':
          if (!Unicode(value)) return false;
          break;
        default:
          return false;
      }
    }
    return false;
  }

  bool Hex4(uint32_t& unit) {
    if (m_at + 4 > m_text.size()) return false;
    unit = 0;
    for (int n = 0; n < 4; ++n) {
      const char c = m_text[m_at++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // After "\u": the character (a surrogate pair as one) appended as UTF-8.
  bool Unicode(std::string& value) {
    uint32_t code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low = 0;
      if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
      value += static_cast<char>(code);
    } else if (code < 0x800) {
      value += static_cast<char>(0xC0 | (code >> 6));
      value += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      value += static_cast<char>(0xE0 | (code >> 12));
      value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      value += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      value += static_cast<char>(0xF0 | (code >> 18));
      value += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      value += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
  }

  // Any JSON value, for members this reader does not know.
  bool SkipValue(int depth) {
    if (depth > 32) return false;
    SkipBlank();
    if (m_at >= m_text.size()) return false;
    const char c = m_text[m_at];
    if (c == '"') {
      std::string ignored;
      return String(ignored);
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++m_at;
      SkipBlank();
      if (Take(close)) return true;
      do {
        SkipBlank();
        if (c == '{') {
          std::string ignored;
          if (!String(ignored)) return false;
          SkipBlank();
          if (!Take(':')) return false;
        }
        if (!SkipValue(depth + 1)) return false;
        SkipBlank();
      } while (Take(','));
      return Take(close);
    }
    if (Literal("true") || Literal("false") || Literal("null")) return true;
    Take('-');
    if (!Digits()) return false;
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

  bool Literal(const char* word) {
    const std::string text(word);
    if (m_text.compare(m_at, text.size(), text) != 0) return false;
    m_at += text.size();
    return true;
  }

  bool Take(char c) {
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }

  void SkipBlank() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                    m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
      ++m_at;
    }
  }

  const std::string& m_text;
  size_t m_at = 0;
};

}  // namespace

bool ReadOutcomeRecord(const std::string& path, AccountOutcome& outcome) {
  try {
    CPathFile file;
    if (!file.OpenToRead(path)) return false;
    std::string text;
    char chunk[4096];
    size_t got = 0;
    bool failed = false;
    while (text.size() <= kMaxRecordBytes) {
      if (!file.Read(chunk, sizeof chunk, &got)) {
        failed = true;
        break;
      }
      if (got == 0) break;
      text.append(chunk, got);
    }
    file.Close();
    return !failed && ParseOutcomeRecord(text, outcome);
  } catch (...) {
    return false;
  }
}

bool ParseOutcomeRecord(const std::string& text, AccountOutcome& outcome) {
  try {
    if (text.size() > kMaxRecordBytes || !IsUtf8(text)) return false;
    AccountOutcome parsed;
    if (!CRecordParser(text).Parse(parsed)) return false;
    outcome = parsed;
    return true;
  } catch (...) {
    return false;
  }
}
