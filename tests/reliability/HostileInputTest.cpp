// Hostile and odd input at the library's boundary, through the built library's exported
// convert (loaded in this process through a link in a scratch root, as a host loads it):
// account names that try to leave mail/ or cannot name a folder, new stores that are no usable
// database, and legacy stores that are no readable legacy store. Each case gives its count and
// prints nothing; the legacy store, when kept, is byte for byte as it was; every stored row is
// an exact legacy message; and where the case can be repaired, a rerun after the repair
// completes the migration, each message once.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mailmigrate.h"
#include "support/TextEncoding.h"
#include "tests/common/GeneratedStore.h"
#include "tests/common/SampleFolder.h"
#include "tests/common/TempFolder.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

// Twelve rows with UIDL-less rows, UIDLs shared by two messages, a repeated row and an id gap,
// whose last twentieth (cut off by LegacyStoreTruncated) holds data rows: the listing fails.
constexpr uint64_t kSeed = 9023;
constexpr uint32_t kRows = 12;
const char kOtherPassword[] = "other-password";

// The library loaded once for the process through a link in a scratch root: it takes every
// path from its own file, and stays loaded (it keeps its trace log for the process's life).
class LoadedLibrary {
 public:
  static LoadedLibrary& Instance() {
    static LoadedLibrary library;
    return library;
  }
  const fs::path& Root() const { return m_root.Path(); }
  mailmigrate_convert_fn Convert() const { return m_convert; }
  // Where the generated legacy stores are kept, outside the root.
  fs::path Originals() const { return m_originals.Path(); }

 private:
  LoadedLibrary() {
    fs::create_directories(Root() / "mail");
    fs::copy_file(MM_TEMPLATE_PATH, Root() / "mail" / "mail.004");
    const fs::path link = Root() / fs::path(MM_LIBRARY_PATH).filename();
    fs::create_symlink(MM_LIBRARY_PATH, link);
    void* handle = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      m_convert = reinterpret_cast<mailmigrate_convert_fn>(dlsym(handle, "convert"));
    }
  }
  TempFolder m_root;
  TempFolder m_originals;
  mailmigrate_convert_fn m_convert = nullptr;
};

// What a call printed on standard output and standard error, both captured into a file.
class CapturedOutput {
 public:
  CapturedOutput() : m_path(m_folder.Path() / "output") {
    std::fflush(nullptr);
    m_savedOut = dup(1);
    m_savedErr = dup(2);
    const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 1);
    dup2(file, 2);
    close(file);
  }
  // Ends the capture; what was printed.
  std::string Finish() {
    std::fflush(nullptr);
    dup2(m_savedOut, 1);
    dup2(m_savedErr, 2);
    close(m_savedOut);
    close(m_savedErr);
    return ReadFile(m_path);
  }

 private:
  TempFolder m_folder;
  fs::path m_path;
  int m_savedOut = -1;
  int m_savedErr = -1;
};

// One case's files below the root, and what the case must come to.
struct Layout {
  fs::path root;
  fs::path mail;                       // root/mail
  std::optional<std::string> account;  // nullopt: a null pointer
  std::string skip;                    // why the case cannot run here; empty when it can
  std::function<void()> cleanup;       // undoes what a removal of the root cannot

  // The account stands for characters of the ANSI code page, its folder is
  // spelt as the file system spells them (UTF-8).
  fs::path Folder() const { return mail / AnsiToUtf8(account->c_str()); }
  fs::path Legacy() const { return Folder() / "mail.003"; }
  fs::path NewStore() const { return Folder() / "mail.004"; }
};

enum class Expect {
  kRefused,     // nothing below the root is touched; the count is 0
  kNothingNew,  // the count is 0 and the legacy store stays as it was
  kEverything,  // every message arrives and the legacy store goes
};

struct HostileCase {
  const char* name;
  std::function<void(Layout&)> arrange;
  Expect expect;
  // Puts right what the case broke, so that a rerun must complete; null when nothing needs it.
  std::function<void(Layout&)> repair;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// The generated legacy store, written once per process.
const fs::path& OriginalStore(const std::string& password) {
  static std::map<std::string, fs::path> stores;
  auto found = stores.find(password);
  if (found == stores.end()) {
    const fs::path path =
        LoadedLibrary::Instance().Originals() / ("store" + std::to_string(stores.size()) + ".003");
    WriteGeneratedStore(path, kRows, kSeed, password);
    found = stores.emplace(password, path).first;
  }
  return found->second;
}

void PlaceStore(const fs::path& path,
                const std::string& password = jetwriter::kLegacyStorePassword) {
  fs::create_directories(path.parent_path());
  fs::remove_all(path);
  fs::copy_file(OriginalStore(password), path);
}

void PlaceTemplate(const fs::path& path) {
  fs::remove_all(path);
  fs::copy_file(MM_TEMPLATE_PATH, path);
}

// A case whose account name must be refused, with a legacy store placed where the name would
// lead if it were taken as a path, so that taking it would show.
HostileCase Refused(const char* name,
                    const std::function<std::optional<std::string>(const Layout&)>& account,
                    const std::function<fs::path(const Layout&)>& lure = nullptr) {
  return {name,
          [account, lure](Layout& layout) {
            layout.account = account(layout);
            if (lure) PlaceStore(lure(layout));
          },
          Expect::kRefused, nullptr};
}

// A case over the account "acct" with a good legacy store, whose new store `spoil` spoils.
HostileCase BadNewStore(const char* name, const std::function<void(Layout&)>& spoil,
                        std::function<void(Layout&)> repair) {
  return {name,
          [spoil](Layout& layout) {
            layout.account = "acct";
            PlaceStore(layout.Legacy());
            spoil(layout);
          },
          Expect::kNothingNew, std::move(repair)};
}

// A case over the account "acct" whose legacy store `spoil` puts in place; the repair puts the
// good legacy store there.
HostileCase BadLegacyStore(const char* name, const std::function<void(Layout&)>& spoil) {
  return {name,
          [spoil](Layout& layout) {
            layout.account = "acct";
            fs::create_directories(layout.Folder());
            spoil(layout);
          },
          Expect::kNothingNew, [](Layout& layout) { PlaceStore(layout.Legacy()); }};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::remove_all(path);
  WriteFile(path, bytes);
}

// Makes `path` unwritable also for root (the immutable attribute); for others, takes the write
// permission away. Sets layout.skip when neither can be done here.
void MakeUnwritable(Layout& layout, const fs::path& path) {
  if (geteuid() != 0) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return;
  }
  const int file = open(path.c_str(), O_RDONLY);
  int flags = 0;
  if (file < 0 || ioctl(file, FS_IOC_GETFLAGS, &flags) != 0) {
    layout.skip = "the file system keeps no file attributes";
  } else {
    flags |= FS_IMMUTABLE_FL;
    if (ioctl(file, FS_IOC_SETFLAGS, &flags) != 0) layout.skip = "cannot make a file immutable";
  }
  if (file >= 0) close(file);
  const std::string name = path.string();
  layout.cleanup = [name]() {
    const int descriptor = open(name.c_str(), O_RDONLY);
    int attributes = 0;
    if (descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &attributes) == 0) {
      attributes &= ~FS_IMMUTABLE_FL;
      ioctl(descriptor, FS_IOC_SETFLAGS, &attributes);
    }
    if (descriptor >= 0) close(descriptor);
    chmod(name.c_str(), 0644);
  };
}

void MakeSqliteDatabase(const fs::path& path, const char* schema) {
  fs::remove_all(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      // Account names: refused without touching anything, whatever lies where they lead.
      Refused("NullPointer", [](const Layout&) { return std::nullopt; }),
      Refused(
          "Empty", [](const Layout&) { return std::string(); },
          [](const Layout& l) { return l.mail / "mail.003"; }),
      Refused(
          "Dot", [](const Layout&) { return std::string("."); },
          [](const Layout& l) { return l.mail / "mail.003"; }),
      Refused(
          "DotDot", [](const Layout&) { return std::string(".."); },
          [](const Layout& l) { return l.root / "mail.003"; }),
      Refused(
          "ParentFolder", [](const Layout&) { return std::string("../victim"); },
          [](const Layout& l) { return l.root / "victim" / "mail.003"; }),
      Refused(
          "ParentFolderWithBackslash", [](const Layout&) { return std::string("..\\victim"); },
          [](const Layout& l) { return l.root / "victim" / "mail.003"; }),
      Refused(
          "AbsolutePath", [](const Layout& l) { return (l.root / "victim").string(); },
          [](const Layout& l) { return l.root / "victim" / "mail.003"; }),
      Refused(
          "TrailingLineFeed", [](const Layout&) { return std::string("acct\n"); },
          [](const Layout& l) { return l.mail / "acct" / "mail.003"; }),
      // Longer than a folder name can be, or absurdly long: no folder can exist, none is made.
      Refused("LongerThanAFolderName", [](const Layout&) { return std::string(256, 'n'); }),
      Refused("OneMegabyte", [](const Layout&) { return std::string(1 << 20, 'm'); }),
      // Odd but valid names: the account below mail/ of that exact name is migrated.
      {"LongestFolderName",
       [](Layout& l) {
         l.account = std::string(255, 'l');
         PlaceStore(l.Legacy());
       },
       Expect::kEverything, nullptr},
      {"NonAsciiUtf8",
       [](Layout& l) {
         l.account = "J\xc3\xb6rg \xd0\x9c\xd0\xb8\xd1\x80 \xe6\xbc\xa2";
         PlaceStore(l.Legacy());
       },
       Expect::kEverything, nullptr},
      {"NonAsciiAnsiBytes",
       [](Layout& l) {
         l.account = "J\xf6rg M\xfcller";
         PlaceStore(l.Legacy());
       },
       Expect::kEverything, nullptr},

      // New stores that are no usable database: nothing is written, nothing lost.
      BadNewStore(
          "NewStoreNotADatabase",
          [](Layout& l) { WriteBytes(l.NewStore(), std::string(5000, 'x')); },
          [](Layout& l) { PlaceTemplate(l.NewStore()); }),
      BadNewStore(
          "NewStoreEmptyFile", [](Layout& l) { WriteBytes(l.NewStore(), ""); },
          [](Layout& l) { fs::remove(l.NewStore()); }),
      BadNewStore(
          "NewStoreTruncated",
          [](Layout& l) {
            // The template with one message table page cut away.
            const std::string bytes = ReadFile(MM_TEMPLATE_PATH);
            WriteBytes(l.NewStore(), bytes.substr(0, bytes.size() / 2));
          },
          [](Layout& l) { PlaceTemplate(l.NewStore()); }),
      BadNewStore(
          "NewStoreIsAFolder", [](Layout& l) { fs::create_directories(l.NewStore() / "inside"); },
          [](Layout& l) { fs::remove_all(l.NewStore()); }),
      BadNewStore(
          "NewStoreWithoutMessageTable",
          [](Layout& l) { MakeSqliteDatabase(l.NewStore(), "CREATE TABLE t_other (x)"); },
          [](Layout& l) { PlaceTemplate(l.NewStore()); }),
      BadNewStore(
          "NewStoreReadOnly",
          [](Layout& l) {
            PlaceTemplate(l.NewStore());
            MakeUnwritable(l, l.NewStore());
          },
          [](Layout& l) { l.cleanup(); }),

      // Legacy stores that cannot be read whole: the legacy file stays as it was.
      BadLegacyStore("LegacyStoreIsAFolder",
                     [](Layout& l) { fs::create_directories(l.Legacy() / "inside"); }),
      BadLegacyStore("LegacyStoreEmptyFile", [](Layout& l) { WriteBytes(l.Legacy(), ""); }),
      BadLegacyStore("LegacyStoreIsText",
                     [](Layout& l) { WriteBytes(l.Legacy(), "From: someone\r\n\r\nhello\r\n"); }),
      BadLegacyStore("LegacyStoreTruncated",
                     [](Layout& l) {
                       // Its catalog is whole, its last pages are gone: the listing
                       // cannot be completed, so nothing is taken for the whole store.
                       const std::string bytes =
                           ReadFile(OriginalStore(jetwriter::kLegacyStorePassword));
                       WriteBytes(l.Legacy(), bytes.substr(0, bytes.size() * 19 / 20));
                     }),
      BadLegacyStore("LegacyStoreOfTheNewerFormat",
                     [](Layout& l) {
                       const fs::path sample =
                           SamplePath("mdb-reader/test/data/V2016/longtext.accdb");
                       if (!fs::exists(sample)) {
                         l.skip = "no sample files";
                         return;
                       }
                       fs::copy_file(sample, l.Legacy());
                     }),
      BadLegacyStore("LegacyStoreWithAnotherPassword",
                     [](Layout& l) { PlaceStore(l.Legacy(), kOtherPassword); }),
  };
  return cases;
}

class HostileInput : public testing::TestWithParam<HostileCase> {
 protected:
  void TearDown() override {
    if (m_layout.cleanup) m_layout.cleanup();
    if (m_layout.root.empty()) return;
    // Each case starts from the bare root.
    for (const auto& entry : fs::directory_iterator(m_layout.root)) {
      if (entry.path().filename() != "mail" && !entry.is_symlink()) fs::remove_all(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(m_layout.mail)) fs::remove_all(entry.path());
    PlaceTemplate(m_layout.mail / "mail.004");
  }
  Layout m_layout;
};

TEST_P(HostileInput, GivesItsOutcomeLosesNothingAndRecoversAfterRepair) {
  const HostileCase& c = GetParam();
  const LoadedLibrary& library = LoadedLibrary::Instance();
  ASSERT_NE(library.Convert(), nullptr)
      << dlerror();  // NOLINT(concurrency-mt-unsafe): one thread loads
  m_layout.root = library.Root();
  m_layout.mail = library.Root() / "mail";
  ASSERT_NO_FATAL_FAILURE(c.arrange(m_layout));
  if (!m_layout.skip.empty()) GTEST_SKIP() << m_layout.skip;
  const ExpectedMessages expected = ExpectMessages(kSeed, kRows);

  const auto treeBefore = SnapshotTree(m_layout.root);
  const bool hasAccount = m_layout.account.has_value() && c.expect != Expect::kRefused;
  const std::string legacyBefore =
      hasAccount && fs::is_regular_file(m_layout.Legacy()) ? ReadFile(m_layout.Legacy()) : "";
  const bool hadNewStore = hasAccount && fs::is_regular_file(m_layout.NewStore());
  const std::string newStoreBefore = hadNewStore ? ReadFile(m_layout.NewStore()) : "";

  CapturedOutput output;
  const int32_t written = library.Convert()(m_layout.account ? m_layout.account->c_str() : nullptr);
  EXPECT_EQ(output.Finish(), "");

  size_t present = 0;
  switch (c.expect) {
    case Expect::kRefused:
      EXPECT_EQ(written, 0);
      EXPECT_EQ(SnapshotTree(m_layout.root), treeBefore);
      return;
    case Expect::kNothingNew:
      EXPECT_EQ(written, 0);
      // A new store that was there is left as it was, however unusable.
      if (hadNewStore) {
        EXPECT_EQ(ReadFile(m_layout.NewStore()), newStoreBefore);
      }
      break;
    case Expect::kEverything:
      EXPECT_EQ(static_cast<size_t>(written), expected.size());
      break;
  }
  if (c.expect == Expect::kEverything) {
    EXPECT_FALSE(fs::exists(m_layout.Legacy()));
  } else if (fs::is_regular_file(m_layout.Legacy())) {
    EXPECT_EQ(ReadFile(m_layout.Legacy()), legacyBefore) << "the legacy store changed";
  } else {
    EXPECT_TRUE(fs::is_directory(m_layout.Legacy()));
  }
  if (!hadNewStore && fs::is_regular_file(m_layout.NewStore())) {
    const NewStoreState state = InspectNewStore(m_layout.NewStore());
    EXPECT_EQ(Discrepancies(state, expected, c.expect == Expect::kEverything), "");
    EXPECT_EQ(static_cast<size_t>(written), state.messages.size());
    present = state.messages.size();
  }
  if (!c.repair) return;

  c.repair(m_layout);
  CapturedOutput rerunOutput;
  const int32_t rewritten = library.Convert()(m_layout.account->c_str());
  EXPECT_EQ(rerunOutput.Finish(), "");
  EXPECT_EQ(static_cast<size_t>(rewritten), expected.size() - present);
  const NewStoreState final = InspectNewStore(m_layout.NewStore());
  EXPECT_EQ(Discrepancies(final, expected, true), "");
  EXPECT_EQ(final.integrity, "ok");
  EXPECT_FALSE(fs::exists(m_layout.Legacy()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace reliability
