#ifndef MAILMIGRATE_TESTS_JET_TEST_SUPPORT_H
#define MAILMIGRATE_TESTS_JET_TEST_SUPPORT_H

// Helpers shared by the Jet reader tests: where the sample files are, file
// bytes, UTF-8 <-> UTF-16, and whole-table reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/JetDatabase.h"

namespace jet_test {

// The folder of real sample files; empty when the build was not told of one
// or it is absent (tests then skip).
std::string SamplesDir();
// SamplesDir() + "/" + relative.
std::string SamplePath(const std::string& relative);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& utf8);

// Opens a sample file (path relative to SamplesDir()) with `password`.
jet::Error OpenSample(const std::string& relative, const std::string& password,
                      std::unique_ptr<jet::Database>* database,
                      jet::OpenOptions options = jet::OpenOptions());
// Opens an in-memory file image.
jet::Error OpenImage(std::vector<uint8_t> image, std::unique_ptr<jet::Database>* database,
                     jet::OpenOptions options = jet::OpenOptions());

// Every row of a table, in scan order.
jet::Error ReadAllRows(jet::Table& table, std::vector<std::vector<jet::Value>>* rows);

// The index of the column called `name`, or -1.
int ColumnIndex(const jet::Table& table, const std::string& name);

// Lower-case hex of the SHA-256 of `bytes`.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace jet_test

// Skips the current test when the sample files are not there.
#define SKIP_WITHOUT_SAMPLES()                                               \
  do {                                                                       \
    if (::jet_test::SamplesDir().empty()) GTEST_SKIP() << "no jet-samples"; \
  } while (0)

#endif  // MAILMIGRATE_TESTS_JET_TEST_SUPPORT_H
