// mailmigrate-run: loads the migration library, migrates one account and
// prints how many messages were written (one line, the number).
//
// Without --root the library installed with the program migrates the account
// below its own folder. With --root DIR the account below DIR/mail/ is
// migrated: the library is loaded through a link placed in DIR, since it takes
// every path from its own location; the link is removed afterwards.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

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
  const int32_t written = loaded.Convert()(line.account.c_str());
  std::printf("%d\n", static_cast<int>(written));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!ParseCommandLine(argc, argv, line)) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  return Run(line);
}
