// Hand-run benchmark (not a test): scans a table of a Jet file the way the
// migration does, and then reads its rows again by location in random order.
//   bench-jet-scan FILE TABLE [PASSWORD]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/jet/JetDatabase.h"
#include "tools/jetwriter/JetText.h"

namespace {

std::u16string Utf16(const char* utf8) {
  std::u16string text;
  jetwriter::Utf8ToUtf16(utf8, &text);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-jet-scan FILE TABLE [PASSWORD]\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  jet::Error error;
  auto source = jet::OpenFileSource(argv[1], &error);
  jet::OpenOptions options;
  if (argc > 3) options.password = Utf16(argv[3]);
  std::unique_ptr<jet::Database> database;
  if (!source ||
      (error = jet::Database::Open(std::move(source), options, &database)) != jet::Error::kOk) {
    std::fprintf(stderr, "open: error %d\n", static_cast<int>(error));
    return 1;
  }
  std::unique_ptr<jet::Table> table;
  if ((error = database->OpenTable(Utf16(argv[2]), &table)) != jet::Error::kOk) {
    std::fprintf(stderr, "table: error %d\n", static_cast<int>(error));
    return 1;
  }
  std::vector<jet::RowLocation> rows;
  if ((error = table->ListRows(&rows)) != jet::Error::kOk) {
    std::fprintf(stderr, "list: error %d\n", static_cast<int>(error));
    return 1;
  }
  const auto listed = Clock::now();
  std::vector<jet::Value> values;
  size_t units = 0, failures = 0;
  for (const jet::RowLocation& row : rows) {
    if (table->ReadRow(row, &values) != jet::Error::kOk) ++failures;
    for (const jet::Value& v : values) units += v.text.size() + v.bytes.size();
  }
  const auto scanned = Clock::now();
  std::vector<jet::RowLocation> shuffled = rows;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));
  for (const jet::RowLocation& row : shuffled) {
    if (table->ReadRow(row, &values) != jet::Error::kOk) ++failures;
  }
  const auto random = Clock::now();
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows %zu (failures %zu), text+bytes units %zu\n", rows.size(), failures, units);
  std::printf("open+list %.1f ms, scan %.1f ms, random-order reads %.1f ms, peak RSS %ld KiB\n",
              ms(listed - start), ms(scanned - listed), ms(random - scanned), usage.ru_maxrss);
  return failures == 0 ? 0 : 1;
}
