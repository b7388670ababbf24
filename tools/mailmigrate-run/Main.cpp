// mailmigrate-run: loads the migration library and migrates one account, or
// every account of a mail folder.
//
// Without --root the library installed with the program migrates the accounts
// below its own folder. With --root DIR the accounts below DIR/mail/ are
// migrated: the library is loaded through a link placed in DIR, since it takes
// every path from its own location; the link is removed afterwards.
//
// ACCOUNT: prints how many messages were written (one line, the number).
// --all: migrates every folder below mail/ that holds a mail.003, --jobs at
// once, then prints one line per account (see BatchReport.h); exit status 0
// only when every account finished (its mail.003 is gone). On a terminal a
// progress line is shown while the accounts run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tools/mailmigrate-run/AccountBatch.h"
#include "tools/mailmigrate-run/BatchReport.h"
#include "tools/mailmigrate-run/CommandLine.h"
#include "tools/mailmigrate-run/HostPlatform.h"
#include "tools/mailmigrate-run/LibraryLocation.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "mailmigrate-run: %s\n", message.c_str());
  return 1;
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
  }

 private:
  std::FILE* m_terminal;
  size_t m_width = 0;
};

int PrintWritten(int32_t written) {
  std::printf("%d\n", static_cast<int>(written));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int MigrateAll(const CommandLine& line, mailmigrate_convert_fn convert,
               const std::string& mailFolder) {
  if (!host::IsDirectory(mailFolder)) return Fail("not a folder: " + mailFolder);
  const std::vector<std::string> accounts = ListAccountsToMigrate(mailFolder);
  const auto start = std::chrono::steady_clock::now();
  CProgressLine progressLine(stdout);
  std::function<void(const BatchProgress&)> show;
  if (host::IsTerminal(stdout)) {
    show = [&progressLine](const BatchProgress& progress) {
      progressLine.Show(FormatProgress(progress));
    };
  }
  const std::vector<AccountOutcome> outcomes =
      MigrateAccounts(convert, mailFolder, accounts, line.jobs, show);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  progressLine.Clear();

  size_t nameWidth = 0;
  bool everyAccountFinished = true;
  for (const AccountOutcome& outcome : outcomes) {
    nameWidth = std::max(nameWidth, outcome.account.size());
    everyAccountFinished = everyAccountFinished && outcome.legacyStoreGone;
  }
  for (const AccountOutcome& outcome : outcomes) {
    const std::string text =
        line.json ? FormatOutcomeJson(outcome) : FormatOutcomeText(outcome, nameWidth);
    std::printf("%s\n", text.c_str());
  }
  if (!line.json) std::printf("%s\n", FormatTotalText(outcomes, seconds).c_str());
  if (std::fflush(stdout) != 0) return 1;
  return everyAccountFinished ? 0 : 1;
}

int Run(const CommandLine& line) {
  const std::string library = FindInstalledLibrary(host::ExecutablePath());
  if (library.empty()) {
    return Fail(std::string("cannot find ") + MAILMIGRATE_LIBRARY_FILE_NAME +
                " beside the program or in ../lib");
  }
  std::string loadPath = library;
  std::unique_ptr<LinkGuard> linkGuard;
  if (line.hasRoot) {
    const std::string root = host::AbsolutePath(line.root);
    if (root.empty() || !host::IsDirectory(root)) return Fail("not a folder: " + line.root);
    loadPath = root;
    if (loadPath.back() != host::kPathSeparator) loadPath += host::kPathSeparator;
    loadPath += MAILMIGRATE_LIBRARY_FILE_NAME;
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
  if (!line.all) return PrintWritten(loaded.Convert()(line.account.c_str()));
  const std::string libraryFolder = loadPath.substr(0, loadPath.rfind(host::kPathSeparator) + 1);
  return MigrateAll(line, loaded.Convert(), libraryFolder + "mail");
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!ParseCommandLine(argc, argv, line)) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  if (line.version) {
    std::printf("mailmigrate-run %s\n", MAILMIGRATE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return Run(line);
}
