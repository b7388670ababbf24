#include "tests/endtoend/StoreFixture.h"

#include <cstdlib>

#include "tests/common/ChildProcess.h"

namespace fs = std::filesystem;

Installation::Installation() {
  fs::create_directories(Root() / "mail");
  fs::copy_file(MM_TEMPLATE_PATH, Root() / "mail" / "mail.004");
}

fs::path Installation::AccountFolder(const std::string& account) const {
  return Root() / "mail" / account;
}
fs::path Installation::LegacyStore(const std::string& account) const {
  return AccountFolder(account) / "mail.003";
}
fs::path Installation::NewStore(const std::string& account) const {
  return AccountFolder(account) / "mail.004";
}

int64_t Installation::Convert(const std::string& account) const {
  const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", Root().string(), account});
  // 0: finished; 3 and 4: not finished (a rerun can finish it, or a person must act).
  const bool reported = run.exit_code == 0 || run.exit_code == 3 || run.exit_code == 4;
  if (!reported || !run.err.empty()) return -1;
  // "<account>  <count> written  ...", one line.
  const std::string head = account + "  ";
  if (run.out.rfind(head, 0) != 0 || run.out.find('\n') != run.out.size() - 1) return -1;
  const char* start = run.out.c_str() + head.size();
  char* end = nullptr;
  const long long count = std::strtoll(start, &end, 10);
  if (end == start || std::string(end).rfind(" written  ", 0) != 0) return -1;
  return count;
}
