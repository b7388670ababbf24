// mkstore OUT [--messages N] [--seed S] [--source-size mixed|small]
//             [--password P | --no-password]
//
// Writes a legacy message store (a Jet 4 file with the table t_emails) of N
// generated rows to OUT, and the rows it holds to OUT.expected.jsonl. The rows
// are shaped as real stores hold them (see MessageGenerator.h): some repeat an
// earlier message, so they hold fewer distinct messages than rows, which the
// report line gives. The sources follow the mixed size mix (2-20 KB, a few far
// larger) or the small one (500-1000 characters each, so that a million rows
// stay below the 2 GB a Jet file holds). The same arguments give the same
// files, byte for byte.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/CommandLineNumber.h"
#include "tools/jetwriter/LegacyStore.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mkstore OUT [--messages N] [--seed S] [--source-size mixed|small]\n"
               "              [--password P | --no-password]\n"
               "  N defaults to 100, S to 1, the source size to mixed, P to the legacy stores'\n"
               "  password.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  jetwriter::LegacyStoreOptions options;
  std::string out;
  bool password_given = false, no_password = false;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n];
    const char* next = n + 1 < argc ? argv[n + 1] : nullptr;
    unsigned long long number = 0;
    if (arg == "--messages") {
      if (!ParseNumber(next, 0x7FFFFFFF, &number)) return Usage();
      options.messages = static_cast<uint32_t>(number);
      ++n;
    } else if (arg == "--seed") {
      if (!ParseNumber(next, ~0ull, &number)) return Usage();
      options.seed = number;
      ++n;
    } else if (arg == "--source-size") {
      if (next == nullptr) return Usage();
      const std::string size = next;
      if (size == "mixed") options.source_sizes = jetwriter::SourceSizes::kMixed;
      else if (size == "small") options.source_sizes = jetwriter::SourceSizes::kSmall;
      else return Usage();
      ++n;
    } else if (arg == "--password") {
      if (next == nullptr) return Usage();
      options.password = next;
      password_given = true;
      ++n;
    } else if (arg == "--no-password") {
      options.password.clear();
      no_password = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (out.empty()) {
      out = arg;
    } else {
      return Usage();
    }
  }
  if (out.empty() || (password_given && no_password)) return Usage();

  const auto start = std::chrono::steady_clock::now();
  std::string error;
  uint32_t messages = 0;
  if (!jetwriter::WriteLegacyStore(out, options, &error, &messages)) {
    std::fprintf(stderr, "mkstore: %s\n", error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::FILE* file = std::fopen(out.c_str(), "rb");
  long long size = -1;
  if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (file != nullptr) std::fclose(file);
  std::printf("mkstore: %u rows, %u distinct messages, %lld bytes in %s (%.1f s)\n",
              options.messages, messages, size, out.c_str(), seconds);
  return 0;
}
