// The built DLL under the ANSI code page of the process (under Wine, of the
// locale this program runs in): an account folder whose name is a single
// folder name in that code page, 0x5C after a lead byte included, is reached
// by convert and gets its new store and outcome record; any other name
// returns 0 and touches nothing. mailmigrate-run.exe takes the same names,
// also below a root folder whose name ends in such a character.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mailmigrate.h"
#include "tests/common/CodePageCases.h"
#include "tests/common/TempFolder.h"
#include "tools/mailmigrate-run/HostPlatform.h"

namespace fs = std::filesystem;

namespace {

const char kNotADatabase[] = "this is not a Jet database";

// `text` of `codePage` in UTF-16; empty when it does not convert.
std::wstring Wide(const std::string& text, UINT codePage) {
  const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &wide[0], units);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], bytes,
                      nullptr, nullptr);
  return utf8;
}

// Every entry below `root` by its UTF-16 path, with its size and a hash of
// its contents ("<dir>" for folders): short enough to print when they differ.
std::map<std::wstring, std::string> Snapshot(const fs::path& root) {
  std::map<std::wstring, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string summary = "<dir>";
    if (!entry.is_directory()) {
      const std::string bytes = ReadFile(entry.path());
      summary = std::to_string(bytes.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>()(bytes));
    }
    entries[fs::relative(entry.path(), root).wstring()] = summary;
  }
  return entries;
}

class AccountFolderCodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(MM_LIBRARY_PATH, m_root.Path() / "mailmigrate.dll");
    fs::create_directories(Mail());
    fs::copy_file(MM_TEMPLATE_PATH, Mail() / "mail.004");
    m_library = LoadLibraryW((m_root.Path() / "mailmigrate.dll").wstring().c_str());
    ASSERT_NE(m_library, nullptr);
    m_convert = reinterpret_cast<mailmigrate_convert_fn>(
        reinterpret_cast<void*>(GetProcAddress(m_library, "convert")));
    ASSERT_NE(m_convert, nullptr);
  }
  void TearDown() override {
    if (m_library != nullptr) FreeLibrary(m_library);
  }

  fs::path Mail() const { return m_root.Path() / "mail"; }

  TempFolder m_root;
  HMODULE m_library = nullptr;
  mailmigrate_convert_fn m_convert = nullptr;
};

#if defined(MM_EXPECTED_ANSI_CODE_PAGE)
TEST_F(AccountFolderCodePageTest, RunsInTheLocalesAnsiCodePage) {
  EXPECT_EQ(GetACP(), static_cast<UINT>(MM_EXPECTED_ANSI_CODE_PAGE));
}
#endif

TEST_F(AccountFolderCodePageTest, ASingleFolderNameIsMigratedAndNoOtherName) {
  const UINT ansi = GetACP();
  bool tested = false;
  for (const AccountNameCase& c : kAccountNameCases) {
    if (c.codePage != ansi) continue;
    tested = true;
    SCOPED_TRACE(c.label);
    const std::string account = c.account;
    const std::wstring wide = Wide(account, ansi);
    fs::path folder;
    if (c.accepted) {
      ASSERT_FALSE(wide.empty());
      folder = Mail() / wide;
    } else if (account == "a\\b") {
      folder = Mail() / L"a" / L"b";  // the folder the name would lead into
    }
    if (!folder.empty()) WriteFile(folder / "mail.003", kNotADatabase);
    const auto before = Snapshot(Mail());

    EXPECT_EQ(m_convert(c.account), 0);

    auto after = Snapshot(Mail());
    if (!c.accepted) {
      EXPECT_EQ(after, before);
      continue;
    }
    // The legacy store stays; the new store and the record are made in the
    // account's own folder and nowhere else.
    const std::wstring name = fs::relative(folder, Mail()).wstring();
    const std::string record = ReadFile(folder / "mailmigrate.json");
    EXPECT_EQ(after[name + L"\\mail.004"], before.at(L"mail.004"));
    after.erase(name + L"\\mailmigrate.json");
    after.erase(name + L"\\mail.004");
    EXPECT_EQ(after, before);
    EXPECT_NE(record.find("\"account\":\"" + Utf8(wide) + "\","), std::string::npos) << record;
    EXPECT_NE(record.find("\"legacy_store\":\"kept\""), std::string::npos) << record;
  }
  if (!tested) GTEST_SKIP() << "no account names for ANSI code page " << ansi;
}

#if defined(MM_HOST_PATH)
// A root folder for the host program whose name, in the ANSI code page,
// ends in 0x5C as the second byte of a character where the code page has one.
fs::path HostRoot(const fs::path& parent, UINT ansi) {
  switch (ansi) {
    case 932:
      return parent / L"\u30BD";  // 83 5C
    case 936:
      return parent / L"\u4E57";  // 81 5C
    case 950:
      return parent / L"\u529F";  // A5 5C
    default:
      return parent / L"root";
  }
}

// `text` as one argument of a command line, as the C runtime splits it: in
// quotes, with the backslashes before a quote (its own or the closing one)
// doubled.
std::wstring Quoted(const std::wstring& text) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// The program at `program` with `arguments`, its standard output; an empty
// text when it could not be run or did not end within a minute.
std::string RunProgram(const fs::path& program, const std::vector<std::wstring>& arguments,
                       const fs::path& output) {
  std::wstring commandLine = Quoted(program.wstring());
  for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return std::string();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(out);
  if (!started) return std::string();
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended ? ReadFile(output) : std::string();
}

std::string RunHost(const std::vector<std::wstring>& arguments, const fs::path& output) {
  return RunProgram(MM_HOST_PATH, arguments, output);
}

TEST_F(AccountFolderCodePageTest, TheHostProgramTakesTheNamesTheLibraryTakes) {
  const UINT ansi = GetACP();
  const fs::path root = HostRoot(m_root.Path(), ansi);
  fs::create_directories(root / "mail");
  fs::copy_file(MM_TEMPLATE_PATH, root / "mail" / "mail.004");
  bool tested = false;
  for (const AccountNameCase& c : kAccountNameCases) {
    const std::wstring wide = Wide(c.account, ansi);
    // A name UTF-16 cannot carry reaches no program's command line.
    if (c.codePage != ansi || wide.empty()) continue;
    tested = true;
    SCOPED_TRACE(c.label);
    if (c.accepted) WriteFile(root / "mail" / wide / "mail.003", kNotADatabase);

    const std::string line =
        RunHost({L"--root", root.wstring(), L"--json", L"--", wide}, m_root.Path() / "out.txt");

    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find("\"reason\":\"account-refused\"") == std::string::npos, c.accepted) << line;
    EXPECT_EQ(line.find("\"reason\":\"account-missing\""), std::string::npos) << line;
    if (c.accepted) {
      // Accepted names hold no character JSON escapes.
      EXPECT_NE(line.find("\"account\":\"" + Utf8(wide) + "\","), std::string::npos) << line;
      EXPECT_TRUE(fs::exists(root / "mail" / wide / "mailmigrate.json"));
    }
  }
  if (!tested) GTEST_SKIP() << "no account names for ANSI code page " << ansi;
}

// The host program holds its paths in UTF-8, converted from the ANSI code
// page once: a name whose ANSI form ends in a 0x5C second byte (U+30BD in
// 932) ends in no separator there.
TEST(HostPath, TheLastCharacterIsReadInUtf8) {
  struct Case {
    UINT codePage;  // 0: every code page
    const char* argument;
    bool endsInSeparator;
  };
  const Case cases[] = {
      {0, "C:\\data\\", true},       {0, "C:/data/", true},
      {0, "C:\\data", false},        {0, "", false},
      {932, "C:\\\x83\x5C", false},                                 // U+30BD
      {932, "C:\\\x83\x5C\\", true}, {936, "C:\\\x81\x5C", false},  // U+4E57
      {950, "C:\\\xA5\x5C", false},                                 // U+529F
      {1252, "C:\\\x83\x5C", true},
  };
  for (const Case& c : cases) {
    if (c.codePage != 0 && c.codePage != GetACP()) continue;
    EXPECT_EQ(host::EndsInSeparator(host::ArgumentText(c.argument)), c.endsInSeparator)
        << c.argument;
  }
}

// Given the folder it is installed in as the root, the program loads the
// library as it is and leaves it there, whatever the folder's name ends in.
TEST_F(AccountFolderCodePageTest, TheHostProgramKeepsTheLibraryOfItsOwnFolder) {
  const fs::path installed = HostRoot(m_root.Path(), GetACP());
  fs::create_directories(installed / "mail");
  fs::copy_file(MM_HOST_PATH, installed / "mailmigrate-run.exe");
  fs::copy_file(MM_LIBRARY_PATH, installed / "mailmigrate.dll");
  fs::copy_file(MM_TEMPLATE_PATH, installed / "mail" / "mail.004");
  WriteFile(installed / "mail" / "alice" / "mail.003", kNotADatabase);

  const std::string line =
      RunProgram(installed / "mailmigrate-run.exe",
                 {L"--root", installed.wstring(), L"--json", L"alice"}, m_root.Path() / "out.txt");

  EXPECT_NE(line.find("\"account\":\"alice\","), std::string::npos) << line;
  EXPECT_EQ(line.find("\"reason\":\"account-"), std::string::npos) << line;
  EXPECT_EQ(ReadFile(installed / "mailmigrate.dll"), ReadFile(MM_LIBRARY_PATH));
}
#endif

}  // namespace
