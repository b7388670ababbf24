// mailmigrate-run: loads the migration library and migrates one account, or
// every account of a mail folder, and tells for each whether it finished and,
// when it did not, why and whether a rerun can finish it (kUsage in
// CommandLine.cpp is the help; the exit statuses are ExitStatus there).
//
// Without --root the library installed with the program migrates the accounts
// below its own folder. With --root DIR the accounts below DIR/mail/ are
// migrated: the library takes every path from its own location, so it is
// loaded through a link (a copy on Windows) placed in DIR and removed
// afterwards; when DIR is the library's own folder it is loaded as it is.
//
// Each account's line is printed and flushed as soon as the account is done,
// the summary line last. The reasons come from the outcome record the library
// writes into the account folder (OutcomeRecord.h). --check and --set-aside
// run the migration code linked into this program instead of the library;
// --self-test migrates a generated store with a copy of it (SelfTest.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tools/mailmigrate-run/AccountBatch.h"
#include "tools/mailmigrate-run/AccountRecord.h"
#include "tools/mailmigrate-run/BatchReport.h"
#include "tools/mailmigrate-run/CommandLine.h"
#include "tools/mailmigrate-run/HostPlatform.h"
#include "tools/mailmigrate-run/LibraryLocation.h"
#include "tools/mailmigrate-run/SelfTest.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "mailmigrate-run: %s\n", message.c_str());
  return kExitCannotRun;
}

// Removes the library link when the run ends, however it ends.
class LinkGuard {
 public:
  explicit LinkGuard(std::string link) : m_link(std::move(link)) {}
  ~LinkGuard() { host::RemoveLibraryLink(m_link); }
  LinkGuard(const LinkGuard&) = delete;
  LinkGuard& operator=(const LinkGuard&) = delete;

 private:
  std::string m_link;
};

// One line on a terminal, rewritten in place.
class CProgressLine {
 public:
  explicit CProgressLine(std::FILE* terminal) : m_terminal(terminal) {}
  void Show(const std::string& text) {
    std::string line = "\r" + text;
    if (text.size() < m_width) line.append(m_width - text.size(), ' ');
    m_width = std::max(m_width, text.size());
    std::fputs(line.c_str(), m_terminal);
    std::fflush(m_terminal);
  }
  void Clear() {
    if (m_width == 0) return;
    std::fputs(("\r" + std::string(m_width, ' ') + "\r").c_str(), m_terminal);
    std::fflush(m_terminal);
    m_width = 0;
  }

 private:
  std::FILE* m_terminal;
  size_t m_width = 0;
};

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.rfind(host::kPathSeparator) + 1);
}

// Runs the accounts and prints their lines, then the summary (--all only).
int Report(const CommandLine& line, const std::string& directory,
           const std::vector<std::string>& accounts,
           const std::function<AccountResult(const std::string&)>& work) {
  const bool check = line.mode == RunMode::kCheck;
  size_t nameWidth = 0;
  for (const std::string& account : accounts) nameWidth = std::max(nameWidth, account.size());
  CProgressLine progressLine(stderr);
  bool writeFailed = false;

  BatchCalls calls;
  calls.work = work;
  calls.stopRequested = host::StopRequested;
  calls.report = [&](const AccountResult& result) {
    progressLine.Clear();
    const std::string text = line.json ? FormatAccountJson(result, check)
                                       : FormatAccountText(result, nameWidth, check, line.verbose);
    if (std::printf("%s\n", text.c_str()) < 0 || std::fflush(stdout) != 0) writeFailed = true;
  };
  if (line.all && host::IsTerminal(stderr)) {
    calls.show = [&progressLine](const BatchProgress& progress) {
      progressLine.Show(FormatProgress(progress));
    };
  }
  const auto start = std::chrono::steady_clock::now();
  const std::vector<AccountResult> results =
      RunAccounts(directory + "mail", accounts, line.jobs, calls);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  progressLine.Clear();
  if (line.all) {
    const std::string summary = line.json ? FormatSummaryJson(results, seconds, check)
                                          : FormatSummaryText(results, seconds, check);
    if (std::printf("%s\n", summary.c_str()) < 0) writeFailed = true;
  }
  if (std::fflush(stdout) != 0 || writeFailed) return kExitCannotRun;
  host::StopReported();
  return ExitStatusOf(results);
}

int Run(const CommandLine& line) {
  const std::string library = FindInstalledLibrary(host::ExecutablePath());
  std::string directory = library.empty() ? std::string() : FolderOf(library);
  if (line.hasRoot) {
    const std::string root = host::AbsolutePath(host::ArgumentText(line.root));
    if (root.empty() || !host::IsDirectory(root)) return Fail("not a folder: " + line.root);
    directory = root;
    if (!host::EndsInSeparator(directory)) directory += host::kPathSeparator;
  } else if (library.empty()) {
    return Fail(std::string("cannot find ") + MAILMIGRATE_LIBRARY_FILE_NAME +
                " beside the program or in ../lib");
  }
  const std::string mailFolder = directory + "mail";
  if (line.all && !host::IsDirectory(mailFolder)) return Fail("not a folder: " + mailFolder);
  std::vector<std::string> accounts;
  if (line.all) {
    accounts = ListAccountsToMigrate(mailFolder);
  } else {
    accounts.push_back(host::ArgumentText(line.account));
  }
  const std::string templateStore = mailFolder + host::kPathSeparator + "mail.004";
  if (!host::IsFile(templateStore)) {
    std::fprintf(stderr,
                 "mailmigrate-run: no template %s: an account without a mail.004 of its own "
                 "cannot be migrated (template-missing)\n",
                 templateStore.c_str());
  }
  host::InstallStopHandlers();

  if (line.mode != RunMode::kMigrate) {
    const bool setAside = line.mode == RunMode::kSetAside;
    return Report(line, directory, accounts, [&](const std::string& account) {
      return MigrateInProcess(directory, account, setAside);
    });
  }

  if (library.empty()) {
    return Fail(std::string("cannot find ") + MAILMIGRATE_LIBRARY_FILE_NAME +
                " beside the program or in ../lib");
  }
  std::string loadPath = library;
  std::unique_ptr<LinkGuard> linkGuard;
  if (line.hasRoot && host::SameFolder(directory, FolderOf(library))) {
    // The library itself, spelt as the root is (made absolute), as it reports itself.
    loadPath = directory + MAILMIGRATE_LIBRARY_FILE_NAME;
  } else if (line.hasRoot) {
    loadPath = directory + MAILMIGRATE_LIBRARY_FILE_NAME;
    std::string error;
    if (!host::PlaceLibraryLink(library, loadPath, error)) return Fail(error);
    linkGuard.reset(new LinkGuard(loadPath));
  }
  // Unloaded, where it must be, before the link guard removes the link.
  host::CLoadedLibrary loaded;
  std::string error;
  if (!loaded.Load(loadPath, error)) return Fail(error);
  std::string reported;
  if (!loaded.ReportsPath(loadPath, reported)) {
    return Fail("the library reports itself at " + reported + ", not at " + loadPath);
  }
  const std::string libraryDirectory = FolderOf(loadPath);
  const mailmigrate_convert_fn convert = loaded.Convert();
  return Report(line, libraryDirectory, accounts, [&](const std::string& account) {
    return ConvertAccount(convert, libraryDirectory, account);
  });
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, error)) {
    std::fprintf(stderr, "mailmigrate-run: %s (see mailmigrate-run --help)\n", error.c_str());
    return kExitUsage;
  }
  if (line.help) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? kExitFinished : kExitCannotRun;
  }
  if (line.version) {
    std::printf("mailmigrate-run %s\n", MAILMIGRATE_VERSION);
    return std::fflush(stdout) == 0 ? kExitFinished : kExitCannotRun;
  }
  if (line.selfTest) return RunSelfTest(line.keep);
  return Run(line);
}
