/*
 * Joins paths under a folder fixed at compile time; only the folder lookup touches the disk, and
 * its errors count as absence.
 */
#include "tests/common/SampleFolder.h"

#include <filesystem>
#include <system_error>

namespace {

const char kSampleFolder[] = MAILMIGRATE_SHARED_DIR "/jet-samples";

}  // namespace

std::string SampleFolder() {
  std::error_code error;
  return std::filesystem::is_directory(kSampleFolder, error) ? kSampleFolder : std::string();
}

std::string SamplePath(const std::string& relative) { return kSampleFolder + ("/" + relative); }
