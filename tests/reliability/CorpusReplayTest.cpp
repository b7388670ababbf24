// Regression replay of damaged legacy stores: every file of tests/reliability/corpus/, the
// real sample files when they are there, and small generated stores go through the same
// reading code as the fuzz target (LegacyImageReader.h). Each must simply come back; the
// sanitizer build turns any memory or undefined-behaviour fault, and any leak, into a failure.
//
// The corpus holds legacy files cut short by hand, fuzz-*.mdb (the fuzzer's smallest inputs,
// at most 6 KB each, that together reach every branch its campaigns reached at that size),
// and every input the fuzzer ever found to crash, hang or leak, once fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/GeneratedStore.h"
#include "tests/common/SampleFolder.h"
#include "tests/common/TempFolder.h"
#include "tests/reliability/LegacyImageReader.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

ImageReadSummary Replay(const fs::path& file, const std::string& scratch) {
  const std::string bytes = ReadFile(file);
  // Named before it runs: a crash ends the program before any assertion could.
  std::fprintf(stderr, "replaying %s\n", file.c_str());
  return ReadLegacyImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scratch);
}

TEST(CorpusReplay, EveryKeptInputComesBack) {
  TempFolder scratch;
  const std::vector<fs::path> files = FilesBelow(MM_CORPUS_DIR);
  ASSERT_FALSE(files.empty()) << "no corpus at " << MM_CORPUS_DIR;
  for (const fs::path& file : files) Replay(file, (scratch.Path() / "image").string());
}

TEST(CorpusReplay, EverySampleFileComesBack) {
  const std::string samples = SampleFolder();
  if (samples.empty()) GTEST_SKIP() << "no sample files";
  TempFolder scratch;
  // The sound files are read: a harness that reads nothing would prove nothing.
  size_t readerRows = 0, providerRows = 0;
  for (const fs::path& file : FilesBelow(samples)) {
    if (file.extension() == ".md") continue;
    const ImageReadSummary summary = Replay(file, (scratch.Path() / "image").string());
    readerRows += summary.readerRows;
    providerRows += summary.providerRows;
  }
  EXPECT_GT(readerRows, 1000u);
  EXPECT_GT(providerRows, 1000u);
}

TEST(CorpusReplay, GeneratedStoresComeBack) {
  TempFolder scratch;
  for (const uint32_t messages : {0u, 1u, 3u}) {
    for (const char* password : {jetwriter::kLegacyStorePassword, ""}) {
      const fs::path store = scratch.Path() / ("store" + std::to_string(messages) + "-" +
                                               std::to_string(*password != '\0') + ".003");
      ASSERT_NO_FATAL_FAILURE(WriteGeneratedStore(store, messages, 77, password));
      const ImageReadSummary summary = Replay(store, (scratch.Path() / "image").string());
      EXPECT_EQ(summary.readerRows, messages);
      EXPECT_EQ(summary.providerRows, messages);
      EXPECT_EQ(summary.storeMessages, messages);
    }
  }
}

}  // namespace
}  // namespace reliability
