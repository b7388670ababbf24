#include "migration/StoreSchema.h"

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "migration/StoredColumns.h"

namespace {

// The template's columns: f_id, then the stored columns in their order.
constexpr size_t kTemplateColumnCount = kStoredColumnCount + 1;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether two names are one to SQLite: equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t n = 0; n < a.size(); ++n) {
    if (AsciiUpper(a[n]) != AsciiUpper(b[n])) return false;
  }
  return true;
}

// The index of the template column of that name, or kTemplateColumnCount.
size_t TemplateColumn(std::string_view name) {
  if (SameName(name, "f_id")) return 0;
  for (size_t n = 0; n < kStoredColumnCount; ++n) {
    if (SameName(name, kStoredColumnNames[n])) return n + 1;
  }
  return kTemplateColumnCount;
}

enum class Affinity { kText, kNumeric, kInteger, kReal, kBlob };

// The affinity SQLite gives a column of this declared type, by its rules in
// their order.
Affinity AffinityOf(std::string_view declared) {
  std::string upper;
  for (char c : declared) upper += AsciiUpper(c);
  const auto has = [&upper](const char* piece) { return upper.find(piece) != std::string::npos; };
  if (has("INT")) return Affinity::kInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::kText;
  if (has("BLOB") || upper.empty()) return Affinity::kBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::kReal;
  return Affinity::kNumeric;
}

Affinity AffinityFor(StoredColumnKind kind) {
  switch (kind) {
    case StoredColumnKind::kText:
      return Affinity::kText;
    case StoredColumnKind::kInteger:
      return Affinity::kInteger;
    case StoredColumnKind::kBlob:
      break;
  }
  return Affinity::kBlob;
}

// One token of SQL text. Words are keywords and bare names as written;
// quoted names are given without their quotes; string literals and comments
// are never looked into.
struct Token {
  enum class Kind { kWord, kQuotedName, kString, kMark };
  Kind kind;
  std::string text;

  bool IsWord(const char* word) const { return kind == Kind::kWord && SameName(text, word); }
  bool IsName() const { return kind == Kind::kWord || kind == Kind::kQuotedName; }
  bool IsMark(char mark) const {
    return kind == Kind::kMark && text.size() == 1 && text[0] == mark;
  }
};

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

// The text from `begin` up to the quote `close` that ends it (a doubled
// close quote stands for one, unless `doubles` is false); `end` is then past
// the closing quote. False when the text ends first.
bool ReadQuoted(std::string_view sql, size_t begin, char close, bool doubles, std::string* text,
                size_t* end) {
  text->clear();
  for (size_t n = begin; n < sql.size(); ++n) {
    if (sql[n] != close) {
      *text += sql[n];
    } else if (doubles && n + 1 < sql.size() && sql[n + 1] == close) {
      *text += close;
      ++n;
    } else {
      *end = n + 1;
      return true;
    }
  }
  return false;
}

// Splits SQL text into tokens, passing over blanks and comments. False when
// a quote is not closed.
bool Tokenize(std::string_view sql, std::vector<Token>* tokens) {
  size_t n = 0;
  while (n < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[n]);
    const char next = n + 1 < sql.size() ? sql[n + 1] : '\0';
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++n;
    } else if (c == '-' && next == '-') {
      const size_t line = sql.find('\n', n);
      n = line == std::string_view::npos ? sql.size() : line + 1;
    } else if (c == '/' && next == '*') {
      // A comment left open runs to the end of the text.
      const size_t close = sql.find("*/", n + 2);
      n = close == std::string_view::npos ? sql.size() : close + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      Token token{c == '\'' ? Token::Kind::kString : Token::Kind::kQuotedName, std::string()};
      const char close = c == '[' ? ']' : static_cast<char>(c);
      if (!ReadQuoted(sql, n + 1, close, c != '[', &token.text, &n)) return false;
      tokens->push_back(std::move(token));
    } else if (IsWordByte(c)) {
      const size_t begin = n;
      while (n < sql.size() && IsWordByte(static_cast<unsigned char>(sql[n]))) ++n;
      tokens->push_back({Token::Kind::kWord, std::string(sql.substr(begin, n - begin))});
    } else {
      tokens->push_back({Token::Kind::kMark, std::string(1, static_cast<char>(c))});
      ++n;
    }
  }
  return true;
}

// Whether a definition that begins with this token is a table constraint.
bool BeginsTableConstraint(const Token& token) {
  return token.IsWord("CONSTRAINT") || token.IsWord("PRIMARY") || token.IsWord("UNIQUE") ||
         token.IsWord("CHECK") || token.IsWord("FOREIGN");
}

// The index of the outer opening parenthesis, or tokens.size().
size_t OuterParenthesis(const std::vector<Token>& tokens) {
  size_t n = 0;
  while (n < tokens.size() && !tokens[n].IsMark('(')) ++n;
  return n;
}

// The name of the column whose definition holds the token at `at`; empty
// when it lies in a table constraint or outside the definitions.
std::string ColumnAround(const std::vector<Token>& tokens, size_t at) {
  size_t n = OuterParenthesis(tokens);
  int depth = 1;
  bool atItemStart = true;
  std::string name;
  for (++n; n < tokens.size() && n <= at && depth > 0; ++n) {
    const Token& token = tokens[n];
    if (token.IsMark('(')) {
      ++depth;
    } else if (token.IsMark(')')) {
      --depth;
    } else if (depth == 1 && token.IsMark(',')) {
      atItemStart = true;
      name.clear();
      continue;
    } else if (atItemStart && token.IsName() && !BeginsTableConstraint(token)) {
      name = token.text;
    }
    atItemStart = false;
  }
  return depth > 0 ? name : std::string();
}

// Sets `where`, when given, to the clause at token `at` and its column.
void Locate(const std::vector<Token>& tokens, size_t at, std::string clause,
            StoreSchemaWhere* where) {
  if (where == nullptr) return;
  where->column = ColumnAround(tokens, at);
  where->clause = std::move(clause);
}

// The problem that the CREATE TABLE text shows and the pragmas do not: a
// CHECK, REFERENCES or ON CONFLICT anywhere in it, a stored column's COLLATE
// other than BINARY, or a text that is no ordinary table's definition.
StoreSchemaProblem CheckTableText(std::string_view sql, StoreSchemaWhere* where) {
  std::vector<Token> tokens;
  if (!Tokenize(sql, &tokens)) return StoreSchemaProblem::kUnreadable;
  if (tokens.size() < 2 || !tokens[0].IsWord("CREATE") || !tokens[1].IsWord("TABLE")) {
    return StoreSchemaProblem::kNoMessageTable;
  }
  for (size_t n = 0; n < tokens.size(); ++n) {
    if (tokens[n].IsWord("CHECK") || tokens[n].IsWord("REFERENCES")) {
      Locate(tokens, n, tokens[n].IsWord("CHECK") ? "CHECK" : "REFERENCES", where);
      return StoreSchemaProblem::kConstraint;
    }
    if (tokens[n].IsWord("ON") && n + 1 < tokens.size() && tokens[n + 1].IsWord("CONFLICT")) {
      std::string clause = "ON CONFLICT";
      if (n + 2 < tokens.size() && tokens[n + 2].kind == Token::Kind::kWord) {
        clause += " " + tokens[n + 2].text;
      }
      Locate(tokens, n, std::move(clause), where);
      return StoreSchemaProblem::kConflictClause;
    }
  }
  // The definitions between the outer parentheses, split at their commas:
  // a column's begins with its name, a table constraint's with a keyword.
  size_t n = OuterParenthesis(tokens);
  int depth = 1;
  bool atItemStart = true;
  bool inStoredColumn = false;
  for (++n; n < tokens.size() && depth > 0; ++n) {
    const Token& token = tokens[n];
    if (token.IsMark('(')) {
      ++depth;
    } else if (token.IsMark(')')) {
      --depth;
    } else if (depth == 1 && token.IsMark(',')) {
      atItemStart = true;
      continue;
    } else if (atItemStart) {
      // A table constraint's keyword is no column's name.
      inStoredColumn = token.IsName() && TemplateColumn(token.text) != kTemplateColumnCount;
    } else if (depth == 1 && inStoredColumn && token.IsWord("COLLATE")) {
      // The collation's name may be written as a name or as a string.
      if (n + 1 >= tokens.size() || tokens[n + 1].kind == Token::Kind::kMark ||
          !SameName(tokens[n + 1].text, "BINARY")) {
        Locate(tokens, n,
               n + 1 < tokens.size() && tokens[n + 1].kind != Token::Kind::kMark
                   ? "COLLATE " + tokens[n + 1].text
                   : std::string("COLLATE"),
               where);
        return StoreSchemaProblem::kCollation;
      }
    }
    atItemStart = false;
  }
  return StoreSchemaProblem::kNone;
}

// Finalizes a statement on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(m_statement);
      m_statement = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_ROW, SQLITE_DONE, or an error also when it could not be prepared.
  int Step() { return m_statement == nullptr ? SQLITE_ERROR : sqlite3_step(m_statement); }
  std::string_view Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (text == nullptr) return std::string_view();
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
  }
  bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
  int64_t Integer(int column) const { return sqlite3_column_int64(m_statement, column); }

 private:
  sqlite3_stmt* m_statement = nullptr;
};

// The columns: each template column present, as the template has it; each
// extra column able to take the NULL the INSERT leaves it.
StoreSchemaProblem CheckColumns(sqlite3* db, StoreSchemaWhere* where) {
  const auto at = [where](std::string_view column, std::string clause) {
    if (where != nullptr) {
      where->column = std::string(column);
      where->clause = std::move(clause);
    }
  };
  Statement columns(db, "PRAGMA main.table_xinfo('t_emails')");
  const std::array<StoredColumnKind, kStoredColumnCount> kinds = StoredColumnKinds();
  std::array<bool, kTemplateColumnCount> present{};
  int code = SQLITE_ROW;
  // cid, name, type, notnull, dflt_value, pk, hidden
  while ((code = columns.Step()) == SQLITE_ROW) {
    const size_t column = TemplateColumn(columns.Text(1));
    const bool notNull = columns.Integer(3) != 0;
    const int64_t key = columns.Integer(5);
    const bool generated = columns.Integer(6) != 0;
    if (column == kTemplateColumnCount) {
      if (notNull && columns.IsNull(4) && !generated) {
        at(columns.Text(1), "NOT NULL");
        return StoreSchemaProblem::kRequiredColumn;
      }
      continue;
    }
    present[column] = true;
    if (generated) {
      at(columns.Text(1), "GENERATED");
      return StoreSchemaProblem::kGeneratedColumn;
    }
    if (notNull) {
      at(columns.Text(1), "NOT NULL");
      return StoreSchemaProblem::kConstraint;
    }
    if (column == 0) {
      // Only this declaration makes the column the rowid itself.
      if (!SameName(columns.Text(2), "INTEGER") || key != 1) {
        at(columns.Text(1), std::string(columns.Text(2)) + (key != 0 ? " PRIMARY KEY" : ""));
        return StoreSchemaProblem::kIdNotRowid;
      }
    } else if (key != 0) {
      at(columns.Text(1), "PRIMARY KEY");
      return StoreSchemaProblem::kConstraint;
    } else if (AffinityOf(columns.Text(2)) != AffinityFor(kinds[column - 1])) {
      at(columns.Text(1), std::string(columns.Text(2)));
      return StoreSchemaProblem::kColumnAffinity;
    }
  }
  if (code != SQLITE_DONE) return StoreSchemaProblem::kUnreadable;
  for (size_t column = 0; column < kTemplateColumnCount; ++column) {
    if (!present[column]) {
      at(column == 0 ? "f_id" : kStoredColumnNames[column - 1], std::string());
      return StoreSchemaProblem::kMissingColumn;
    }
  }
  return StoreSchemaProblem::kNone;
}

// The names of the index's columns, joined by ", "; empty when they cannot
// be read.
std::string IndexColumns(sqlite3* db, std::string_view index) {
  sqlite3_stmt* statement = nullptr;
  std::string columns;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", -1, &statement,
                         nullptr) == SQLITE_OK &&
      sqlite3_bind_text64(statement, 1, index.data(), index.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      if (name == nullptr) continue;
      if (!columns.empty()) columns += ", ";
      columns += name;
    }
  }
  sqlite3_finalize(statement);
  return columns;
}

// The indexes the table's own definition makes: a primary key's index means
// no rowid alias (WITHOUT ROWID, INT PRIMARY KEY, ... DESC), a unique
// constraint's one a conflict the template lacks. CREATE INDEX ones are fine.
StoreSchemaProblem CheckIndexes(sqlite3* db, StoreSchemaWhere* where) {
  Statement indexes(db, "PRAGMA main.index_list('t_emails')");
  int code = SQLITE_ROW;
  // seq, name, unique, origin, partial
  while ((code = indexes.Step()) == SQLITE_ROW) {
    const std::string_view origin = indexes.Text(3);
    if (origin != "pk" && origin != "u") continue;
    if (where != nullptr) {
      where->column = IndexColumns(db, indexes.Text(1));
      where->clause = origin == "pk" ? "PRIMARY KEY" : "UNIQUE";
    }
    return origin == "pk" ? StoreSchemaProblem::kIdNotRowid : StoreSchemaProblem::kConstraint;
  }
  return code == SQLITE_DONE ? StoreSchemaProblem::kNone : StoreSchemaProblem::kUnreadable;
}

}  // namespace

StoreSchemaProblem CheckStoreSchema(sqlite3* db, StoreSchemaWhere* where) {
  if (where != nullptr) *where = StoreSchemaWhere();
  if (db == nullptr) return StoreSchemaProblem::kUnreadable;
  std::string sql;
  {
    Statement table(db,
                    "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = 't_emails' "
                    "COLLATE NOCASE");
    const int code = table.Step();
    if (code == SQLITE_DONE) return StoreSchemaProblem::kNoMessageTable;
    if (code != SQLITE_ROW) return StoreSchemaProblem::kUnreadable;
    sql = std::string(table.Text(0));
  }
  // The text first: the pragmas cannot read a virtual table's columns.
  // The indexes before the columns: a table without a rowid also shows as
  // NOT NULL on its key.
  StoreSchemaProblem problem = CheckTableText(sql, where);
  if (problem == StoreSchemaProblem::kNone) problem = CheckIndexes(db, where);
  if (problem == StoreSchemaProblem::kNone) problem = CheckColumns(db, where);
  return problem;
}

std::string DescribeStoreSchemaProblem(StoreSchemaProblem problem, const StoreSchemaWhere& where) {
  std::string phrase;
  switch (problem) {
    case StoreSchemaProblem::kNone:
      return std::string();
    case StoreSchemaProblem::kUnreadable:
      phrase = "the schema cannot be read";
      break;
    case StoreSchemaProblem::kNoMessageTable:
      phrase = "no ordinary table t_emails";
      break;
    case StoreSchemaProblem::kMissingColumn:
      phrase = "missing";
      break;
    case StoreSchemaProblem::kColumnAffinity:
      phrase = "a type of another affinity than the template's";
      break;
    case StoreSchemaProblem::kIdNotRowid:
      phrase = "f_id is not the rowid";
      break;
    case StoreSchemaProblem::kConstraint:
      phrase = "a constraint the template lacks";
      break;
    case StoreSchemaProblem::kConflictClause:
      phrase = "a conflict clause the template lacks";
      break;
    case StoreSchemaProblem::kCollation:
      phrase = "a collation other than BINARY";
      break;
    case StoreSchemaProblem::kGeneratedColumn:
      phrase = "generated";
      break;
    case StoreSchemaProblem::kRequiredColumn:
      phrase = "an extra column that takes no NULL and has no default";
      break;
  }
  if (!where.clause.empty()) phrase += " (" + where.clause + ")";
  if (!where.column.empty()) phrase = "column " + where.column + ": " + phrase;
  return phrase;
}
