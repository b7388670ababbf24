// The wide file services of the kernel stand-in: UTF-16 names spelt in UTF-8
// underneath, names that are no UTF-16 refused, and CreateFileW's handles.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/kernel.h"
#include "tests/common/TempFolder.h"

namespace {

// "Łódź 用户" and a character beyond the BMP, in UTF-8 and in UTF-16.
const std::string kNameUtf8 =
    "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE7\x94\xA8\xE6\x88\xB7 \xF0\x9F\x93\xA7";
// Must spell the same name as kNameUtf8. Its last character takes two UTF-16 units, D83D and DCE7,
// and four bytes in UTF-8, so a conversion that treats each unit separately gives a wrong name.
const std::u16string kName = u"\u0141\u00F3d\u017A \u7528\u6237 \U0001F4E7";

// Gives each test one folder seen in two ways: the calls under test get names from Wide, while
// Path, Read and Entries work on the raw bytes. The outcome is thus checked without relying on the
// conversion being tested.
class KernelWideFilesTest : public ::testing::Test {
 protected:
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    DIR* directory = opendir(m_folder.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) {  // NOLINT(concurrency-mt-unsafe): own stream
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(directory);
    return names;
  }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }
  // Turns each byte of the folder's path into one UTF-16 unit, which is right only while that path
  // is ASCII. The name itself is already UTF-16 and is appended as it is.
  std::u16string Wide(const std::u16string& name) const {
    return std::u16string(m_folder.begin(), m_folder.end()) + u"/" + name;
  }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempFolder m_root;
  const std::string m_folder = m_root.Path().string();  // ASCII, as the system's temporary folder
};

TEST_F(KernelWideFilesTest, NamesAFileByTheUtf8FormOfItsName) {
  // The precondition of Wide. Without it a failure below could come from the test's own widening.
  ASSERT_TRUE(std::all_of(m_folder.begin(), m_folder.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  Write(kNameUtf8, "mail");
  EXPECT_EQ(GetFileAttributesW(Wide(kName).c_str()), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(CopyFileW(Wide(kName).c_str(), Wide(u"copy").c_str(), TRUE));
  EXPECT_EQ(Read(Path("copy")), "mail");
  ASSERT_TRUE(MoveFileExW(Wide(u"copy").c_str(), Wide(kName + u".2").c_str(), 0));
  // These are the bytes on disk, so a name stored in any other encoding would fail here even if
  // the wide calls agreed among themselves.
  EXPECT_EQ(Entries(), (std::set<std::string>{kNameUtf8, kNameUtf8 + ".2"}));

  ASSERT_TRUE(SetFileAttributesW(Wide(kName).c_str(), FILE_ATTRIBUTE_READONLY));
  // Set through the wide name and read through the narrow one: both must reach the same file.
  EXPECT_EQ(GetFileAttributesA(Path(kNameUtf8).c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(Wide(kName).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(Wide(kName).c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(Wide(kName).c_str()));
  EXPECT_TRUE(DeleteFileW(Wide(kName + u".2").c_str()));
  EXPECT_TRUE(Entries().empty());
}

// A name with an unpaired surrogate has no UTF-8 form: every call fails with
// ERROR_INVALID_NAME and nothing is touched, also when the other name of a
// copy or a move is a good one.
TEST_F(KernelWideFilesTest, ANameThatIsNoUtf16IsRefusedByEveryCall) {
  Write("file", "x");
  const std::u16string good = Wide(u"file");
  // A high surrogate at the end, a low one with nothing before it, and a high one followed by a
  // letter. The second literal is split because "f" is a hexadecimal digit and would otherwise
  // become part of the escape.
  const std::u16string badNames[] = {Wide(u"file\xD800"),
                                     Wide(u"\xDC00"
                                          u"file"),
                                     Wide(u"fi\xD800le")};
  for (const std::u16string& bad : badNames) {
    // Drops the folder from the label, which takes one byte for each unit. The surrogates are cut
    // by this, so the text serves only to tell the cases apart.
    SCOPED_TRACE(std::string(bad.begin() + static_cast<long>(m_folder.size()), bad.end()));
    // Resets the error after checking it, so that each call has to set the code itself.
    const auto expectRefused = [](bool failed) {
      EXPECT_TRUE(failed);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
      SetLastError(0);
    };
    EXPECT_EQ(GetFileAttributesW(bad.c_str()), INVALID_FILE_ATTRIBUTES);
    // The return value was checked on the line before, as this call reports failure by a special
    // value; only the error code is left to check.
    expectRefused(true);
    expectRefused(!SetFileAttributesW(bad.c_str(), FILE_ATTRIBUTE_READONLY));
    expectRefused(!CopyFileW(good.c_str(), bad.c_str(), TRUE));
    // This call and the replacing move below would be allowed to overwrite "file", so its content
    // would be lost if the bad source name were noticed too late.
    expectRefused(!CopyFileW(bad.c_str(), good.c_str(), FALSE));
    expectRefused(!MoveFileExW(good.c_str(), bad.c_str(), 0));
    expectRefused(!MoveFileExW(bad.c_str(), good.c_str(), MOVEFILE_REPLACE_EXISTING));
    expectRefused(!DeleteFileW(bad.c_str()));
    expectRefused(CreateFileW(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr) == INVALID_HANDLE_VALUE);
    // Repeated for each bad name, which shows at once which of them created, removed or changed
    // something.
    EXPECT_EQ(Entries(), std::set<std::string>{"file"});
    EXPECT_EQ(Read(Path("file")), "x");
  }
}

TEST_F(KernelWideFilesTest, CreateFileWritesReadsAndTellsTheSize) {
  HANDLE file = CreateFileW(Wide(kName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file, "hello", 5, &count, nullptr));
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));
  // Read through an ordinary stream once the handle is closed, to check the file itself and not
  // what the handle reports.
  EXPECT_EQ(Read(Path(kNameUtf8)), "hello");

  file = CreateFileW(Wide(kName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                     nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  char buffer[8] = {};
  // Asking for eight bytes when only five are there is a success. The count, not the return value,
  // tells how much of the buffer is filled.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "hello");
  // At the end of the file the call still succeeds and reports zero bytes, which is how a reading
  // loop knows when to stop.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);  // the end
  EXPECT_TRUE(CloseHandle(file));

  // CREATE_ALWAYS empties the file there.
  file = CreateFileW(Wide(kName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Here the code comes with a valid handle: it says that a file was already there, not that the
  // call failed. It has to be read before another call can change it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Read(Path(kNameUtf8)), "");
}

// What CreateFileW refuses, and the error it gives.
TEST_F(KernelWideFilesTest, CreateFileRefusesAsWindowsDoes) {
  Write("file", "x");
  Write("readonly", "kept");
  ASSERT_EQ(chmod(Path("readonly").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  struct Case {
    const char16_t* name;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    DWORD error;
  };
  // "readonly" is tried with both dispositions because CREATE_ALWAYS would empty the file: the
  // refusal has to come before that. The last three rows are refused for their arguments, although
  // "file" exists and could be opened.
  const Case cases[] = {
      {u"missing", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
      {u"nowhere/file", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
      {u"file", GENERIC_WRITE, CREATE_NEW, 0, ERROR_FILE_EXISTS},
      {u"readonly", GENERIC_WRITE, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {u"readonly", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_ACCESS_DENIED},
      {u"folder", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {u"file", GENERIC_READ, OPEN_EXISTING, 0x40000000u, ERROR_INVALID_PARAMETER},  // overlapped
      {u"file", 0, OPEN_EXISTING, 0, ERROR_INVALID_PARAMETER},
      {u"file", GENERIC_READ, 5, 0, ERROR_INVALID_PARAMETER},  // TRUNCATE_EXISTING
  };
  for (const Case& c : cases) {
    const std::u16string name = c.name;
    // The names in the table are ASCII, so one byte for each unit gives a readable label.
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    SetLastError(0);
    EXPECT_EQ(
        CreateFileW(Wide(name).c_str(), c.access, 0, nullptr, c.disposition, c.flags, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Neither "missing" nor "nowhere" may have appeared, and the contents below show that no refused
  // call emptied a file.
  EXPECT_EQ(Entries(), (std::set<std::string>{"file", "readonly", "folder"}));
  EXPECT_EQ(Read(Path("file")), "x");
  EXPECT_EQ(Read(Path("readonly")), "kept");
}

// A handle that shares no delete keeps its file from being deleted or moved
// until it is closed; one that shares delete does not.
TEST_F(KernelWideFilesTest, AHandleWithoutDeleteSharingHoldsItsFile) {
  // The braces give both values the type DWORD, which the list needs to have a single element
  // type.
  for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
    const bool holds = (share & FILE_SHARE_DELETE) == 0;
    SCOPED_TRACE(holds ? "no delete sharing" : "delete sharing");
    Write("file", "x");
    HANDLE file = CreateFileW(Wide(u"file").c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The move must fail exactly when the handle holds the file. In the other round it succeeds
    // while the handle is still open.
    EXPECT_EQ(MoveFileExW(Wide(u"file").c_str(), Wide(u"moved").c_str(), 0) == FALSE, holds);
    if (holds) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      EXPECT_FALSE(DeleteFileW(Wide(u"file").c_str()));
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    EXPECT_TRUE(CloseHandle(file));
    // After closing, the file can be deleted under whichever name it has now: "file" if the move
    // was refused, otherwise "moved". This shows that the hold ended with the handle, and it
    // empties the folder for the next round.
    EXPECT_TRUE(DeleteFileW(Wide(holds ? u"file" : u"moved").c_str()));
    EXPECT_TRUE(Entries().empty());
  }
}

}  // namespace
