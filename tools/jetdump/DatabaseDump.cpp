#include "tools/jetdump/DatabaseDump.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/ado.h"
#include "platform/kernel.h"
#include "tools/jetdump/JsonOutput.h"
#include "tools/jetdump/VariantJson.h"

namespace jetdump {

namespace {

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "OLECHAR is one UTF-16 unit");

// The status codes the dump describes, as the system and the provider report
// them.
constexpr HRESULT Status(uint32_t value) { return static_cast<HRESULT>(value); }
constexpr HRESULT kFileNotFound = Status(0x80030002u);      // STG_E_FILENOTFOUND
constexpr HRESULT kReadFault = Status(0x8003001Eu);         // STG_E_READFAULT
constexpr HRESULT kInvalidHeader = Status(0x800300FBu);     // STG_E_INVALIDHEADER
constexpr HRESULT kFileCorrupt = Status(0x80030109u);       // STG_E_DOCFILECORRUPT
constexpr HRESULT kPermissionDenied = Status(0x80040E09u);  // DB_SEC_E_PERMISSIONDENIED
constexpr HRESULT kAuthFailed = Status(0x80040E4Du);        // DB_SEC_E_AUTH_FAILED
constexpr HRESULT kNoTable = Status(0x80040E37u);           // DB_E_NOTABLE
constexpr HRESULT kNotFound = Status(0x80040E19u);          // DB_E_NOTFOUND
constexpr HRESULT kErrorsInCommand = Status(0x80040E14u);   // DB_E_ERRORSINCOMMAND
constexpr HRESULT kBadColumnId = Status(0x80040E11u);       // DB_E_BADCOLUMNID
constexpr HRESULT kOutOfMemory = Status(0x8007000Eu);       // E_OUTOFMEMORY
constexpr HRESULT kFail = Status(0x80004005u);              // E_FAIL
constexpr HRESULT kOverflow = Status(0x8002000Au);          // DISP_E_OVERFLOW
constexpr HRESULT kBadVarType = Status(0x80020008u);        // DISP_E_BADVARTYPE
constexpr HRESULT kParamNotFound = Status(0x80020004u);     // DISP_E_PARAMNOTFOUND
// ADO's own errors: FACILITY_CONTROL with the error number.
constexpr HRESULT kProviderNotFound = Status(0x800A0000u | 3706u);
constexpr HRESULT kNoCurrentRecord = Status(0x800A0000u | 3021u);

// ADO's number of the TABLES schema rowset.
constexpr long kSchemaTables = 20;

std::u16string_view Units(const OLECHAR* text, size_t length) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), length);
}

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
    return m_text == nullptr ? std::u16string_view() : Units(m_text, SysStringLen(m_text));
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
  MultiByteToWideChar(codePage, 0, text.data(), size, reinterpret_cast<OLECHAR*>(&wide[0]), needed);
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
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
}

// Holds one reference to an interface, released when destroyed.
template <typename Interface>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (m_object != nullptr) m_object->Release();
  }
  Interface* operator->() const { return m_object; }
  Interface** out() { return &m_object; }

 private:
  Interface* m_object = nullptr;
};

// A VARIANT cleared when destroyed.
class Value {
 public:
  Value() { VariantInit(&m_value); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() { VariantClear(&m_value); }
  VARIANT& get() { return m_value; }

 private:
  VARIANT m_value;
};

// The variant type an ADO field type's values have; VT_EMPTY for a type
// the dump does not know.
VARTYPE VariantTypeOf(long type) {
  switch (type) {
    case 11:
      return VT_BOOL;  // adBoolean
    case 17:
      return VT_UI1;  // adUnsignedTinyInt
    case 2:
      return VT_I2;  // adSmallInt
    case 3:
      return VT_I4;  // adInteger
    case 4:
      return VT_R4;  // adSingle
    case 5:
      return VT_R8;  // adDouble
    case 6:
      return VT_CY;  // adCurrency
    case 7:
      return VT_DATE;  // adDate
    case 14:           // adDecimal
    case 131:
      return VT_DECIMAL;  // adNumeric
    case 8:               // adBSTR
    case 72:              // adGUID
    case 130:             // adWChar
    case 202:             // adVarWChar
    case 203:
      return VT_BSTR;  // adLongVarWChar
    case 128:          // adBinary
    case 204:          // adVarBinary
    case 205:
      return VT_ARRAY | VT_UI1;  // adLongVarBinary
    default:
      return VT_EMPTY;
  }
}

// One column of a row: a value as its field's type makes it; a value of
// another variant type than the type has, or of a type the dump does not
// know, as {"vartype":n}.
void AppendFieldJson(long type, const VARIANT& value, std::string* out) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY || value.vt == VariantTypeOf(type)) {
    AppendVariantJson(value, out);
    return;
  }
  out->append("{\"vartype\":");
  out->append(std::to_string(value.vt));
  out->push_back('}');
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
    const std::u16string text =
        u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Quoted(Widen(m_request.path, CP_ACP)) +
        u";Jet OLEDB:Database Password=" + Quoted(Widen(m_request.password, CP_UTF8)) + u";";
    Bstr connectionString(NewBstr(text));
    Bstr empty(NewBstr(std::u16string()));
    if (connectionString.get() == nullptr || empty.get() == nullptr) {
      return Check(kOutOfMemory, "cannot open the database", failure);
    }
    return Check(m_connection->Open(connectionString.get(), empty.get(), empty.get(), 0),
                 "cannot open the database", failure);
  }

  // The user tables: the rows of type "TABLE" of the TABLES schema rowset.
  bool ListTables(Failure* failure) {
    const std::string what = "cannot list the tables";
    Value missing;
    missing.get().vt = VT_ERROR;
    missing.get().scode = kParamNotFound;
    _RecordsetPtr schema;
    if (!Check(m_connection->OpenSchema(static_cast<SchemaEnum>(kSchemaTables), missing.get(),
                                        missing.get(), &schema),
               what, failure)) {
      return false;
    }
    Held<Fields> fields;
    if (!Check(schema->get_Fields(fields.out()), what, failure)) return false;
    Held<Field> nameField;
    Held<Field> typeField;
    if (!Check(ItemNamed(fields, u"TABLE_NAME", &nameField), what, failure) ||
        !Check(ItemNamed(fields, u"TABLE_TYPE", &typeField), what, failure)) {
      return false;
    }
    std::string line = "{\"tables\":[";
    for (;;) {
      VARIANT_BOOL atEnd = VARIANT_FALSE;
      if (!Check(schema->get_EOF(&atEnd), what, failure)) return false;
      if (atEnd != VARIANT_FALSE) break;
      Value name;
      Value type;
      if (!Check(nameField->get_Value(&name.get()), what, failure) ||
          !Check(typeField->get_Value(&type.get()), what, failure)) {
        return false;
      }
      if (IsText(type.get(), u"TABLE") && name.get().vt == VT_BSTR) {
        if (!m_tables.empty()) line.push_back(',');
        m_tables.emplace_back(Units(name.get().bstrVal, SysStringLen(name.get().bstrVal)));
        AppendJsonString(m_tables.back(), &line);
      }
      if (!Check(schema->MoveNext(), what, failure)) return false;
    }
    schema->Close();
    line.append("]}");
    m_line(line);
    return true;
  }

  static HRESULT ItemNamed(Held<Fields>& fields, const std::u16string& name, Held<Field>* field) {
    Value index;
    index.get().vt = VT_BSTR;
    index.get().bstrVal = NewBstr(name);
    if (index.get().bstrVal == nullptr) return kOutOfMemory;
    return fields->get_Item(index.get(), field->out());
  }

  static bool IsText(const VARIANT& value, std::u16string_view text) {
    return value.vt == VT_BSTR && Units(value.bstrVal, SysStringLen(value.bstrVal)) == text;
  }

  bool DumpTable(const std::u16string& table, Failure* failure) {
    std::string tableJson;
    AppendJsonString(table, &tableJson);
    const std::string what = "cannot read table " + tableJson;
    if (table.find(u']') != std::u16string::npos) return Check(kErrorsInCommand, what, failure);
    Bstr statement(NewBstr(u"SELECT * FROM [" + table + u"]"));
    if (statement.get() == nullptr) return Check(kOutOfMemory, what, failure);
    Value affected;
    _RecordsetPtr recordset;
    if (!Check(m_connection->Execute(statement.get(), &affected.get(), adCmdText, &recordset), what,
               failure)) {
      return false;
    }

    Held<Fields> fields;
    if (!Check(recordset->get_Fields(fields.out()), what, failure)) return false;
    LONG count = 0;
    if (!Check(fields->get_Count(&count), what, failure)) return false;
    std::vector<Held<Field>> columns(static_cast<size_t>(count < 0 ? 0 : count));
    std::vector<long> types(columns.size());
    std::vector<std::string> names(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      Value index;
      index.get().vt = VT_I4;
      index.get().lVal = static_cast<LONG>(i);
      if (!Check(fields->get_Item(index.get(), columns[i].out()), what, failure)) return false;
      Bstr name;
      DataTypeEnum type = adEmpty;
      if (!Check(columns[i]->get_Name(name.out()), what, failure) ||
          !Check(columns[i]->get_Type(&type), what, failure)) {
        return false;
      }
      AppendJsonString(name.view(), &names[i]);
      types[i] = static_cast<long>(type);
    }
    std::string header = "{\"table\":" + tableJson + ",\"columns\":[";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) header.push_back(',');
      header.append(names[i]);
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
        Value value;
        if (!Check(columns[i]->get_Value(&value.get()), what, failure)) return false;
        if (i > 0) line.push_back(',');
        line.append(names[i]);
        line.push_back(':');
        AppendFieldJson(types[i], value.get(), &line);
      }
      line.append("}}");
      m_line(line);
      ++m_rows;
      if (!Check(recordset->MoveNext(), what, failure)) return false;
    }
    recordset->Close();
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
      {kFileNotFound, "file not found"},
      {kReadFault, "read error"},
      {kInvalidHeader, "not a Jet 3 or Jet 4 database"},
      {kFileCorrupt, "damaged database"},
      {kPermissionDenied, "the database is read-only"},
      {kAuthFailed, "wrong password"},
      {kNoTable, "no such table"},
      {kNotFound, "row not found"},
      {kErrorsInCommand, "statement not understood"},
      {kBadColumnId, "no such column"},
      {kOutOfMemory, "out of memory"},
      {kFail, "malformed connection string or unspecified error"},
      {kProviderNotFound, "provider not found"},
      {kNoCurrentRecord, "no current record"},
      {kOverflow, "value out of range"},
      {kBadVarType, "value of an unexpected size"},
  };
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(result));
  for (const Known& known : kKnown) {
    if (known.result == result) return std::string(known.text) + " (" + code + ")";
  }
  return std::string("error ") + code;
}

}  // namespace jetdump
