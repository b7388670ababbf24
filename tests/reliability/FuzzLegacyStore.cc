// libFuzzer target: a damaged legacy store, read through the Jet reader, the provider's ADO
// objects and the legacy mail store (see LegacyImageReader.h).
//
// Built with -DMAILMIGRATE_FUZZ=ON by clang, every library instrumented for coverage:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMAILMIGRATE_FUZZ=ON -DMAILMIGRATE_SANITIZE=ON \
//     -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
//   cmake --build build-fuzz --target fuzz_legacy_store
// Run from a working folder, seeded with the sample files and small generated stores:
//   build-fuzz/tests/reliability/fuzz_legacy_store -timeout=10 -rss_limit_mb=2048 \
//     -max_total_time=1800 NEW_CORPUS SEEDS...
// Every crash, hang or leak it finds goes, minimised, into tests/reliability/corpus/, which the
// regression replay (mm_reliability_corpus_tests) feeds through the same code in every build.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/reliability/LegacyImageReader.h"

namespace {

// One scratch file per fuzzing process, in memory where the system offers it.
std::string ScratchPath() {
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
  return (folder / ("mm-fuzz-legacy-" + std::to_string(getpid()) + ".mdb")).string();
}

const std::string& Scratch() {
  static const std::string path = ScratchPath();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader bounds its allocations by the file's size; beyond a few MB an input only slows
  // the search.
  if (size > (size_t{4} << 20)) return 0;
  reliability::ReadLegacyImage(data, size, Scratch());
  // Removed after every input: libFuzzer may end the process without running exit handlers.
  std::remove(Scratch().c_str());
  return 0;
}
