// CopyFileA, MoveFileExA, DeleteFileA and GetFileAttributesA stand-ins.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/kernel.h"
#include "platform/posix/kernel/FileHold.h"
#include "tests/common/TempFolder.h"

namespace {

// A fresh folder, removed with everything in it after the test.
class KernelFilesTest : public ::testing::Test {
 protected:
  // Names starting with a dot are listed too, so a hidden temporary left by a call shows up in a
  // comparison. The set makes the order readdir gives irrelevant. A folder that cannot be opened
  // yields the same empty set as an empty one.
  static std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) {  // NOLINT(concurrency-mt-unsafe): own stream
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(directory);
    return names;
  }

  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

  // The stream is a temporary that is destroyed at the end of its statement, so the content is
  // flushed and the file closed before the path is returned. A file already there under that name
  // is emptied first.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  // A path that cannot be opened reads as an empty string, just like an empty file.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempFolder m_root;
  // Initialised from m_root, so it has to stay declared after it: members are built in the order
  // of their declaration.
  const std::string m_folder = m_root.Path().string();
};

TEST_F(KernelFilesTest, CopiesIntoANewTargetAndLeavesNoTemporary) {
  std::string content;
  // The term i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern a little further
  // on each time. Byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1 as a byte. Chunks
  // that were swapped, repeated or dropped therefore change the content.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7 + i / 251);  // several chunks
  const std::string source = Write("mail.004", content);
  // With a free name both settings must succeed. Each one gets a target of its own, or the second
  // round would meet the copy made by the first.
  for (BOOL failIfExists : {TRUE, FALSE}) {
    SCOPED_TRACE(failIfExists);
    const std::string target = Path(failIfExists ? "copy_a" : "copy_b");
    ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), failIfExists));
    EXPECT_EQ(Read(target), content);
  }
  // Comparing the whole folder, and not just looking for the copies, is what catches a working
  // file left under some other name.
  EXPECT_EQ(Entries(m_folder), (std::set<std::string>{"mail.004", "copy_a", "copy_b"}));
}

TEST_F(KernelFilesTest, FailIfExistsNeverTouchesAnExistingTarget) {
  const std::string source = Write("source", "new content");
  Write("file", "old content");
  ASSERT_EQ(symlink(Path("file").c_str(), Path("link").c_str()), 0);
  // This link leads to a name that does not exist. A check that follows links would take it for a
  // free target, and the copy would then create "nowhere" or replace the link.
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  const std::set<std::string> before = Entries(m_folder);
  for (const char* existing : {"file", "link", "dangling", "folder"}) {
    SCOPED_TRACE(existing);
    EXPECT_FALSE(CopyFileA(source.c_str(), Path(existing).c_str(), TRUE));
  }
  EXPECT_EQ(Read(Path("file")), "old content");
  // readlink writes no terminating NUL. The zeroed buffer, with its last byte held back from the
  // call, supplies one; a link text of more than 63 bytes would be cut and fail the comparison.
  char target[64] = {};
  ASSERT_GT(readlink(Path("dangling").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), Path("nowhere"));
  EXPECT_EQ(Entries(m_folder), before);  // nothing added, not even a temporary
}

TEST_F(KernelFilesTest, WithoutFailIfExistsReplacesTheTarget) {
  const std::string source = Write("source", "new content");
  // The old content has 22 bytes and the new one 11, so a copy that overwrote in place without
  // shortening the file would leave an old tail behind.
  const std::string target = Write("target", "old and longer content");
  ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE));
  EXPECT_EQ(Read(target), "new content");
  EXPECT_EQ(Entries(m_folder), (std::set<std::string>{"source", "target"}));
}

TEST_F(KernelFilesTest, FailsWithoutASourceFileOrATargetFolder) {
  const std::string source = Write("source", "x");
  mkdir(Path("folder").c_str(), 0700);
  // The table owns its strings, so the pointers taken with c_str() in the loop stay valid for the
  // call.
  const struct {
    std::string from;
    std::string to;
  } cases[] = {
      {Path("missing"), Path("target")},
      {Path("folder"), Path("target")},  // a folder is no file to copy
      {source, Path("no_such_folder/target")},
      {source, ""},
      {"", Path("target")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_FALSE(CopyFileA(c.from.c_str(), c.to.c_str(), TRUE));
  }
  // Null names stand outside the table because a std::string cannot be built from a null pointer.
  EXPECT_FALSE(CopyFileA(nullptr, Path("target").c_str(), TRUE));
  EXPECT_FALSE(CopyFileA(source.c_str(), nullptr, TRUE));
  // One look at the end covers all the calls above: none of them may have left "target" or a
  // temporary behind.
  EXPECT_EQ(Entries(m_folder), (std::set<std::string>{"source", "folder"}));
}

// Covers a failure that comes after the source was opened, when a target or a temporary may
// already exist and has to be cleaned up.
TEST_F(KernelFilesTest, AFailingReadLeavesNoTarget) {
  // Reading this process's memory from offset 0 fails: the page is not mapped.
  const int probe = open("/proc/self/mem", O_RDONLY);
  char byte;
  // The test makes sense only where the file opens and a read at offset 0 fails. If either does
  // not hold, the test is skipped; the order of the conditions keeps read from getting a bad
  // descriptor, and only an opened one is closed.
  if (probe < 0 || read(probe, &byte, 1) >= 0) {
    if (probe >= 0) close(probe);
    GTEST_SKIP() << "no unreadable regular file here";
  }
  close(probe);
  EXPECT_FALSE(CopyFileA("/proc/self/mem", Path("target").c_str(), TRUE));
  EXPECT_TRUE(Entries(m_folder).empty());
}

TEST_F(KernelFilesTest, DeletesFilesOnly) {
  const std::string file = Write("file", "x");
  mkdir(Path("folder").c_str(), 0700);
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  // The same name again: the first call must really have removed the file, and a missing file has
  // its own error code.
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The folder is empty, so a plain removal of it would work; it must be refused as a folder and
  // still be there at the end.
  EXPECT_FALSE(DeleteFileA(Path("folder").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(nullptr));
  EXPECT_EQ(Entries(m_folder), (std::set<std::string>{"folder"}));
}

// As on Windows, a read-only file stays until its attribute is cleared; the
// superuser, whom permissions do not bind, is refused too.
TEST_F(KernelFilesTest, ReadOnlyFileIsDeletedOnlyOnceItsAttributeIsCleared) {
  const std::string file = Write("file", "x");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(symlink(file.c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_READONLY);
  // The link itself is not read-only, but the file it leads to is, so deleting through either name
  // must be refused.
  for (const std::string& name : {file, Path("link")}) {
    // Cleared before each call, so that the code checked below cannot be left over from the round
    // before.
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(name.c_str())) << name;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
  }
  EXPECT_EQ(Entries(m_folder), (std::set<std::string>{"file", "link"}));

  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  // Deleting the link removes only the link: the file must still be there for the next call to
  // succeed. The link goes first because its attributes are looked up through its target.
  EXPECT_TRUE(DeleteFileA(Path("link").c_str()));
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_TRUE(Entries(m_folder).empty());
}

TEST_F(KernelFilesTest, AttributesTellFilesFoldersDevicesAndNothing) {
  const std::string file = Write("file", "x");
  mkdir(Path("folder").c_str(), 0700);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(Path("fifo").c_str(), Path("link-to-fifo").c_str()), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket");
  // sun_path is a short fixed array. The strict comparison keeps one byte for the NUL that the
  // memcpy below copies along with the path.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // bind creates the socket's entry in the folder. The entry outlives the descriptor, so closing
  // the listener right afterwards still leaves something to ask about.
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(listener);

  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(Path("folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Path("fifo").c_str()), FILE_ATTRIBUTE_DEVICE);
  // The attributes are those of what the link leads to, not of the link.
  EXPECT_EQ(GetFileAttributesA(Path("link-to-fifo").c_str()), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesA(socketPath.c_str()), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesA("/dev/null"), FILE_ATTRIBUTE_DEVICE);  // a character device
  EXPECT_EQ(GetFileAttributesA(Path("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
  // A null name, an empty one and a missing file all give the same answer, and it is not a
  // combination of attributes.
  EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

// As on Windows: a copy keeps the read-only attribute until it is cleared on the copy.
TEST_F(KernelFilesTest, ReadOnlyAttributeTravelsWithACopyAndIsClearedOnTheCopyAlone) {
  const std::string original = Write("original", "x");
  ASSERT_EQ(chmod(original.c_str(), 0444), 0);
  EXPECT_EQ(GetFileAttributesA(original.c_str()), FILE_ATTRIBUTE_READONLY);
  const std::string copy = Path("copy");
  ASSERT_TRUE(CopyFileA(original.c_str(), copy.c_str(), TRUE));
  EXPECT_EQ(GetFileAttributesA(copy.c_str()), FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL));
  struct stat info;
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  // Clearing the attribute gives the write permission back to the owner alone: 0444 becomes 0644,
  // not 0666.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // The copy must be a file of its own. Were it a hard link to the original, the change of mode
  // would show here as well.
  EXPECT_EQ(GetFileAttributesA(original.c_str()), FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  // Setting the attribute takes write permission away from everyone, so 0644 goes back to 0444.
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_FALSE(SetFileAttributesA(Path("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
}

// MoveFileExA: what each call leaves in the folder and the error it reports.
// "file" holds "new", "old" holds "old", "readonly" is read-only, "folder" is
// a folder.
TEST_F(KernelFilesTest, MovesRenamingOrReplacingAsWindowsDoes) {
  // One call and what it must leave behind. "from" and "to" are relative to the folder made for
  // the case, and "after" is that folder's complete list of entries.
  struct Case {
    const char* label;
    const char* from;
    const char* to;
    DWORD flags;
    bool moved;
    DWORD error;  // when not moved
    std::set<std::string> after;
  };
  const DWORD kReplace = MOVEFILE_REPLACE_EXISTING;
  const DWORD kThrough = MOVEFILE_WRITE_THROUGH;
  const Case cases[] = {
      {"to a free name", "file", "free", kThrough, true, 0, {"free", "old", "readonly", "folder"}},
      {"never replacing",
       "file",
       "old",
       kThrough,
       false,
       ERROR_ALREADY_EXISTS,
       {"file", "old", "readonly", "folder"}},
      {"replacing", "file", "old", kReplace | kThrough, true, 0, {"old", "readonly", "folder"}},
      {"onto a folder",
       "file",
       "folder",
       kReplace,
       false,
       ERROR_ACCESS_DENIED,
       {"file", "old", "readonly", "folder"}},
      {"onto a read-only file",
       "file",
       "readonly",
       kReplace,
       false,
       ERROR_ACCESS_DENIED,
       {"file", "old", "readonly", "folder"}},
      {"a missing file",
       "missing",
       "free",
       kReplace,
       false,
       ERROR_FILE_NOT_FOUND,
       {"file", "old", "readonly", "folder"}},
      {"into a missing folder",
       "file",
       "nowhere/free",
       0,
       false,
       ERROR_PATH_NOT_FOUND,
       {"file", "old", "readonly", "folder"}},
      {"an unknown flag",
       "file",
       "free",
       0x2,
       false,
       ERROR_INVALID_PARAMETER,
       {"file", "old", "readonly", "folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh folder for each case, since a move changes what the next case would start from. It
    // hides nothing in m_folder, which this test leaves alone.
    TempFolder folder;
    const auto path = [&](const char* name) { return (folder.Path() / name).string(); };
    std::ofstream(path("file"), std::ios::binary) << "new";
    std::ofstream(path("old"), std::ios::binary) << "old";
    std::ofstream(path("readonly"), std::ios::binary) << "kept";
    ASSERT_EQ(chmod(path("readonly").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    // Zero is also the expected value after a successful move, so the call must leave the last
    // error untouched when it succeeds.
    SetLastError(0);
    EXPECT_EQ(MoveFileExA(path(c.from).c_str(), path(c.to).c_str(), c.flags) != FALSE, c.moved);
    EXPECT_EQ(GetLastError(), c.moved ? 0u : c.error);
    EXPECT_EQ(Entries(folder.Path().string()), c.after);
    // The cases that succeed all move "file", so the target must now hold its content. After
    // "replacing", "old" reads "new".
    if (c.moved) {
      EXPECT_EQ(Read(path(c.to)), "new");
    }
    // Checked in every case, as a refused replacement must leave the content alone and not only
    // the name.
    EXPECT_EQ(Read(path("readonly")), "kept");
  }
}

// A file this process holds, as a handle without delete sharing holds it on
// Windows, neither moves nor is replaced.
TEST_F(KernelFilesTest, AHeldFileNeitherMovesNorIsReplaced) {
  const std::string held = Write("held", "held");
  const std::string other = Write("other", "other");
  // The hold lasts until the end of the test, so every move below happens while it is in force.
  // The assertion after it makes sure that a refusal is really put to the test.
  const CFileHold hold(held);
  ASSERT_TRUE(hold.Holds());
  EXPECT_FALSE(MoveFileExA(held.c_str(), Path("free").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The flag allows replacing an existing file but does not override the hold on it.
  EXPECT_FALSE(MoveFileExA(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Entries(m_folder), (std::set<std::string>{"held", "other"}));
  // The target is still held here, yet the error is the one for a bad argument: the null name
  // takes precedence over the hold.
  EXPECT_FALSE(MoveFileExA(nullptr, held.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
