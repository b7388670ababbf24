// The built DLL under the ANSI code page of the process (under Wine, of the
// locale this program runs in): an account folder whose name is a single
// folder name in that code page, 0x5C after a lead byte included, is reached
// by convert and gets its new store and outcome record; any other name
// returns 0 and touches nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "mailmigrate.h"
#include "tests/common/CodePageCases.h"
#include "tests/common/TempFolder.h"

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

}  // namespace
