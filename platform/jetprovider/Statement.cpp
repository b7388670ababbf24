/*
 * Turns the text of one statement into a SelectStatement, or into the reason it is refused. The
 * lexer cuts the text into tokens on demand and ParseStatement walks them strictly left to right,
 * holding one token at a time. The single place that needs to look further ahead copies the lexer
 * and adopts the copy only if the guess was right. A bad token is never reported by itself: it
 * matches nothing the grammar expects, so it ends as a syntax error.
 */
#include "platform/jetprovider/Statement.h"

#include <limits>

#include "platform/jetprovider/Names.h"

namespace jetprovider {

namespace {

struct Token {
  enum class Kind {
    kEnd,
    kWord,
    kBracketed,
    kInteger,
    kStar,
    kComma,
    kEquals,
    kSemicolon,
    kOpen,
    kClose,
    kBad
  };
  Kind kind = Kind::kEnd;
  std::u16string text;  // kWord, kBracketed
  int64_t integer = 0;  // kInteger
};

bool IsBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
// Every unit from 0x80 up counts, so both halves of a surrogate pair stay in the name, and a
// non-breaking space is part of a name, not a blank.
bool IsNameStart(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit == u'_' ||
         unit >= 0x80;
}
bool IsNamePart(char16_t unit) { return IsNameStart(unit) || IsDigit(unit); }

// Holds just a view and a position: the text must outlive it, and a copy is a cheap bookmark from
// which reading can go on independently.
class Lexer {
 public:
  explicit Lexer(std::u16string_view text) : m_text(text) {}

  // At the end of the text it returns kEnd, and does so again on each further call.
  Token Next() {
    Token token;
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    if (m_pos >= m_text.size()) return token;
    const char16_t unit = m_text[m_pos];
    if (IsNameStart(unit)) {
      const size_t start = m_pos;
      while (m_pos < m_text.size() && IsNamePart(m_text[m_pos])) ++m_pos;
      token.kind = Token::Kind::kWord;
      token.text = std::u16string(m_text.substr(start, m_pos - start));
      return token;
    }
    if (unit == u'[') {
      const size_t close = m_text.find(u']', m_pos + 1);
      // An unclosed bracket and an empty [] are both bad. The position stays on the bracket, so a
      // further call would give the same bad token; the parser stops at the first.
      if (close == std::u16string_view::npos || close == m_pos + 1) {
        token.kind = Token::Kind::kBad;
        return token;
      }
      token.kind = Token::Kind::kBracketed;
      token.text = std::u16string(m_text.substr(m_pos + 1, close - m_pos - 1));
      m_pos = close + 1;
      return token;
    }
    // A sign belongs to the number and must touch its digits: -5 is one token, while "- 5" is bad.
    if (IsDigit(unit) || unit == u'-' || unit == u'+') return ReadInteger();
    ++m_pos;
    switch (unit) {
      case u'*':
        token.kind = Token::Kind::kStar;
        break;
      case u',':
        token.kind = Token::Kind::kComma;
        break;
      case u'=':
        token.kind = Token::Kind::kEquals;
        break;
      case u';':
        token.kind = Token::Kind::kSemicolon;
        break;
      case u'(':
        token.kind = Token::Kind::kOpen;
        break;
      case u')':
        token.kind = Token::Kind::kClose;
        break;
      default:
        token.kind = Token::Kind::kBad;
        break;
    }
    return token;
  }

 private:
  Token ReadInteger() {
    Token token;
    bool negative = false;
    if (m_text[m_pos] == u'-' || m_text[m_pos] == u'+') {
      negative = m_text[m_pos] == u'-';
      ++m_pos;
    }
    if (m_pos >= m_text.size() || !IsDigit(m_text[m_pos])) {
      token.kind = Token::Kind::kBad;
      return token;
    }
    // Accumulate as a negative number, whose range is the larger one.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
      const int digit = m_text[m_pos] - u'0';
      if (!clamped) {
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a next digit 8 gives a bound of the same number and lands exactly
        // on the minimum; a digit 9 gives a bound ending in 579, so the value is below it and
        // clamps. Later digits are still consumed, to find where the token ends.
        if (value < (kMin + digit) / 10) {
          clamped = true;
        } else {
          value = value * 10 - digit;
        }
      }
      ++m_pos;
    }
    // A number runs into no name: "12abc" is not a token.
    if (m_pos < m_text.size() && IsNameStart(m_text[m_pos])) {
      token.kind = Token::Kind::kBad;
      return token;
    }
    if (negative) {
      token.integer = clamped ? kMin : value;
    } else if (clamped || value == kMin) {
      // The minimum has no positive counterpart, so 9223372036854775808 without a minus becomes
      // the maximum instead of being negated.
      token.integer = std::numeric_limits<int64_t>::max();
    } else {
      token.integer = -value;
    }
    token.kind = Token::Kind::kInteger;
    return token;
  }

  std::u16string_view m_text;
  size_t m_pos = 0;
};

// A bracketed token is never a keyword, which is what lets [from] name a table or column.
bool IsKeyword(const Token& token, std::u16string_view keyword) {
  return token.kind == Token::Kind::kWord && EqualNoCase(token.text, keyword);
}

// Just the words that give the grammar its structure are barred as bare names; count, or even
// delete, can still name a column.
bool IsReservedWord(const Token& token) {
  return IsKeyword(token, u"select") || IsKeyword(token, u"from") || IsKeyword(token, u"where");
}

// A table or column name: bare (not a keyword) or bracketed.
bool TakeName(const Token& token, std::u16string* name) {
  if (token.kind == Token::Kind::kBracketed ||
      (token.kind == Token::Kind::kWord && !IsReservedWord(token))) {
    *name = token.text;
    return true;
  }
  return false;
}

// Looks at the first word alone, so a malformed UPDATE is also reported as read-only and not as a
// syntax error.
bool IsChangingStatement(const Token& first) {
  for (const char16_t* keyword : {u"update", u"insert", u"delete", u"create", u"drop", u"alter"}) {
    if (IsKeyword(first, keyword)) return true;
  }
  return false;
}

}  // namespace

StatementError ParseStatement(std::u16string_view text, SelectStatement* out) {
  *out = SelectStatement();
  // Filled locally and moved out at the very end, so a failure leaves the caller with a default
  // statement, not a half-parsed one.
  SelectStatement statement;
  Lexer lexer(text);
  Token token = lexer.Next();
  if (token.kind == Token::Kind::kEnd) return StatementError::kEmpty;
  if (IsChangingStatement(token)) return StatementError::kReadOnly;
  if (!IsKeyword(token, u"select")) return StatementError::kSyntax;

  token = lexer.Next();
  // `count` followed by '(' is the aggregate, which takes * alone; without
  // the '(' it is a name.
  Lexer afterCount = lexer;
  // In "SELECT count FROM t" the copy reads FROM, the test fails, and the untouched lexer carries
  // on with count as an ordinary name.
  if (IsKeyword(token, u"count") && afterCount.Next().kind == Token::Kind::kOpen) {
    if (afterCount.Next().kind != Token::Kind::kStar ||
        afterCount.Next().kind != Token::Kind::kClose) {
      return StatementError::kSyntax;
    }
    statement.count_rows = true;
    lexer = afterCount;
    token = lexer.Next();
  } else if (token.kind == Token::Kind::kStar) {
    statement.all_columns = true;
    token = lexer.Next();
  } else {
    for (;;) {
      std::u16string column;
      if (!TakeName(token, &column)) return StatementError::kSyntax;
      statement.columns.push_back(std::move(column));
      token = lexer.Next();
      if (token.kind != Token::Kind::kComma) break;
      // A name must follow each comma: in "a, FROM t" the reserved word FROM is refused here.
      token = lexer.Next();
    }
  }

  if (!IsKeyword(token, u"from")) return StatementError::kSyntax;
  if (!TakeName(lexer.Next(), &statement.table)) return StatementError::kSyntax;

  token = lexer.Next();
  // After COUNT(*) a WHERE is left unread and fails the end-of-text check below.
  if (IsKeyword(token, u"where") && !statement.count_rows) {
    if (!TakeName(lexer.Next(), &statement.filter_column)) return StatementError::kSyntax;
    if (lexer.Next().kind != Token::Kind::kEquals) return StatementError::kSyntax;
    token = lexer.Next();
    if (token.kind != Token::Kind::kInteger) return StatementError::kSyntax;
    statement.has_filter = true;
    statement.filter_value = token.integer;
    token = lexer.Next();
  }
  // One semicolon at most; a second one, or anything after it, is a syntax error.
  if (token.kind == Token::Kind::kSemicolon) token = lexer.Next();
  if (token.kind != Token::Kind::kEnd) return StatementError::kSyntax;

  *out = std::move(statement);
  return StatementError::kOk;
}

}  // namespace jetprovider
