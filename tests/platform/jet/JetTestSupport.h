#ifndef MAILMIGRATE_TESTS_PLATFORM_JET_JETTESTSUPPORT_H
#define MAILMIGRATE_TESTS_PLATFORM_JET_JETTESTSUPPORT_H

// Helpers shared by the Jet reader tests: where the sample files are, file
// bytes, UTF-8 <-> UTF-16, and whole-table reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "tests/common/SampleFolder.h"

namespace jet_test {

std::vector<uint8_t> ReadFileBytes(const std::string& path);

std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& utf8);

// Opens a sample file (path relative to SampleFolder()) with `password`.
jet::Error OpenSample(const std::string& relative, const std::string& password,
                      std::unique_ptr<jet::Database>* database,
                      jet::OpenOptions options = jet::OpenOptions());
// Opens an in-memory file image.
jet::Error OpenImage(std::vector<uint8_t> image, std::unique_ptr<jet::Database>* database,
                     const jet::OpenOptions& options = jet::OpenOptions());

// Every row of a table, in scan order.
jet::Error ReadAllRows(jet::Table& table, std::vector<std::vector<jet::Value>>* rows);

// The index of the column called `name`, or -1.
int ColumnIndex(const jet::Table& table, const std::string& name);

// Lower-case hex of the SHA-256 of `bytes`.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace jet_test

#endif  // MAILMIGRATE_TESTS_PLATFORM_JET_JETTESTSUPPORT_H
