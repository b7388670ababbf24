#include "tools/jetdump/DatabaseDump.h"

#include <cstdio>
#include <string_view>

#include "platform/ado.h"
#include "platform/kernel.h"
#include "platform/jetprovider/ProviderExtensions.h"
#include "platform/jetprovider/Errors.h"
#include "platform/jetprovider/Query.h"
#include "tools/jetdump/JsonOutput.h"
#include "tools/jetdump/VariantJson.h"

namespace jetdump {

namespace {

// Owns a BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(BSTR text) : m_text(text) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(m_text); }
  BSTR get() const { return m_text; }
  BSTR* out() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
  }
  std::u16string_view view() const {
    return m_text == nullptr ? std::u16string_view() : std::u16string_view(m_text, SysStringLen(m_text));
  }

 private:
  BSTR m_text = nullptr;
};

std::u16string Widen(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], needed);
  return wide;
}

// `value` in double quotes, a quote inside doubled: it can add no property.
std::u16string Quoted(const std::u16string& value) {
  std::u16string quoted = u"\"";
  for (char16_t unit : value) {
    quoted.push_back(unit);
    if (unit == u'"') quoted.push_back(u'"');
  }
  quoted.push_back(u'"');
  return quoted;
}

BSTR NewBstr(const std::u16string& text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

struct Failure {
  HRESULT result;
  std::string what;
};

class Dumper {
 public:
  Dumper(const DumpRequest& request, const std::function<void(const std::string&)>& line)
      : m_request(request), m_line(line) {}

  DumpOutcome Run() {
    DumpOutcome outcome;
    Failure failure{S_OK, std::string()};
    if (!Open(&failure) || !ListTables(&failure)) {
      outcome.result = failure.result;
      outcome.failure = failure.what;
      return outcome;
    }
    std::vector<std::u16string> wanted;
    if (m_request.tables.empty()) {
      wanted = m_tables;
    } else {
      for (const std::string& name : m_request.tables) wanted.push_back(Widen(name, CP_UTF8));
    }
    for (const std::u16string& table : wanted) {
      if (!DumpTable(table, &failure)) {
        outcome.result = failure.result;
        outcome.failure = failure.what;
        break;
      }
      ++m_dumped;
    }
    outcome.tables = m_dumped;
    outcome.rows = m_rows;
    if (m_connection) m_connection->Close();
    return outcome;
  }

 private:
  static bool Check(HRESULT result, const std::string& what, Failure* failure) {
    if (SUCCEEDED(result)) return true;
    failure->result = result;
    failure->what = what;
    return false;
  }

  bool Open(Failure* failure) {
    if (!Check(m_connection.CreateInstance("ADODB.Connection", nullptr, CLSCTX_INPROC_SERVER),
               "cannot create ADODB.Connection", failure)) {
      return false;
    }
    const std::u16string text = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                Quoted(Widen(m_request.path, CP_ACP)) +
                                u";Jet OLEDB:Database Password=" +
                                Quoted(Widen(m_request.password, CP_UTF8)) + u";";
    Bstr connectionString(NewBstr(text));
    Bstr empty(NewBstr(std::u16string()));
    if (connectionString.get() == nullptr || empty.get() == nullptr) {
      return Check(E_OUTOFMEMORY, "cannot open the database", failure);
    }
    return Check(m_connection->Open(connectionString.get(), empty.get(), empty.get(), 0),
                 "cannot open the database", failure);
  }

  bool ListTables(Failure* failure) {
    IJetTableCatalogPtr catalog(m_connection);
    if (!catalog) return Check(E_NOINTERFACE, "the connection lists no tables", failure);
    LONG count = 0;
    if (!Check(catalog->GetTableCount(&count), "cannot list the tables", failure)) return false;
    std::string line = "{\"tables\":[";
    for (LONG i = 0; i < count; ++i) {
      Bstr name;
      if (!Check(catalog->GetTableName(i, name.out()), "cannot list the tables", failure)) {
        return false;
      }
      m_tables.emplace_back(name.view());
      if (i > 0) line.push_back(',');
      AppendJsonString(name.view(), &line);
    }
    line.append("]}");
    m_line(line);
    return true;
  }

  bool DumpTable(const std::u16string& table, Failure* failure) {
    std::string tableJson;
    AppendJsonString(table, &tableJson);
    const std::string what = "cannot read table " + tableJson;
    if (table.find(u']') != std::u16string::npos) {
      return Check(DB_E_ERRORSINCOMMAND, what, failure);
    }
    Bstr statement(NewBstr(u"SELECT * FROM [" + table + u"]"));
    if (statement.get() == nullptr) return Check(E_OUTOFMEMORY, what, failure);
    VARIANT affected;
    VariantInit(&affected);
    _RecordsetPtr recordset;
    const HRESULT executed = m_connection->Execute(statement.get(), &affected, adCmdText, &recordset);
    VariantClear(&affected);
    if (!Check(executed, what, failure)) return false;

    std::vector<std::string> columns;
    if (!ReadColumns(recordset, &columns, what, failure)) return false;
    std::string header = "{\"table\":" + tableJson + ",\"columns\":[";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) header.push_back(',');
      header.append(columns[i]);
    }
    header.append("]}");
    m_line(header);

    const std::string rowStart = "{\"table\":" + tableJson + ",\"row\":{";
    for (;;) {
      VARIANT_BOOL atEnd = VARIANT_FALSE;
      if (!Check(recordset->get_EOF(&atEnd), what, failure)) return false;
      if (atEnd != VARIANT_FALSE) break;
      std::string line = rowStart;
      for (size_t i = 0; i < columns.size(); ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = static_cast<LONG>(i);
        VARIANT value;
        VariantInit(&value);
        if (!Check(recordset->get_Collect(index, &value), what, failure)) return false;
        if (i > 0) line.push_back(',');
        line.append(columns[i]);
        line.push_back(':');
        AppendVariantJson(value, &line);
        VariantClear(&value);
      }
      line.append("}}");
      m_line(line);
      ++m_rows;
      if (!Check(recordset->MoveNext(), what, failure)) return false;
    }
    recordset->Close();
    return true;
  }

  // The column names as JSON strings.
  static bool ReadColumns(const _RecordsetPtr& recordset, std::vector<std::string>* columns,
                          const std::string& what, Failure* failure) {
    IJetRecordsetColumnsPtr names(recordset);
    if (!names) return Check(E_NOINTERFACE, what, failure);
    LONG count = 0;
    if (!Check(names->GetColumnCount(&count), what, failure)) return false;
    for (LONG i = 0; i < count; ++i) {
      Bstr name;
      if (!Check(names->GetColumnName(i, name.out()), what, failure)) return false;
      std::string json;
      AppendJsonString(name.view(), &json);
      columns->push_back(std::move(json));
    }
    return true;
  }

  const DumpRequest& m_request;
  const std::function<void(const std::string&)>& m_line;
  _ConnectionPtr m_connection;
  std::vector<std::u16string> m_tables;
  size_t m_dumped = 0;
  size_t m_rows = 0;
};

}  // namespace

DumpOutcome DumpDatabase(const DumpRequest& request,
                         const std::function<void(const std::string&)>& line) {
  return Dumper(request, line).Run();
}

std::string DescribeResult(HRESULT result) {
  struct Known {
    HRESULT result;
    const char* text;
  };
  static const Known kKnown[] = {
      {jetprovider::kResultFileNotFound, "file not found"},
      {jetprovider::kResultReadFault, "read error"},
      {jetprovider::kResultNotJetFile, "not a Jet 3 or Jet 4 database"},
      {jetprovider::kResultDamagedFile, "damaged database"},
      {jetprovider::kResultReadOnly, "the database is read-only"},
      {DB_SEC_E_AUTH_FAILED, "wrong password"},
      {DB_E_NOTABLE, "no such table"},
      {DB_E_NOTFOUND, "row not found"},
      {DB_E_ERRORSINCOMMAND, "statement not understood"},
      {DB_E_BADCOLUMNID, "no such column"},
      {E_OUTOFMEMORY, "out of memory"},
      {E_FAIL, "malformed connection string or unspecified error"},
      {AdoErrorResult(adErrProviderNotFound), "provider not found"},
      {AdoErrorResult(adErrNoCurrentRecord), "no current record"},
      {DISP_E_OVERFLOW, "value out of range"},
      {DISP_E_BADVARTYPE, "value of an unexpected size"},
  };
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(result));
  for (const Known& known : kKnown) {
    if (known.result == result) return std::string(known.text) + " (" + code + ")";
  }
  return std::string("error ") + code;
}

}  // namespace jetdump
