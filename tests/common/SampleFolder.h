#ifndef MAILMIGRATE_TESTS_COMMON_SAMPLEFOLDER_H
#define MAILMIGRATE_TESTS_COMMON_SAMPLEFOLDER_H

// The real sample databases, read in place from the shared folder the build
// was configured with. Tests that need them skip when the folder is absent.
#include <string>

// The folder of the sample databases, or empty when it is absent.
std::string SampleFolder();

// The path of `relative` in the sample folder (one that does not exist when
// the folder is absent).
std::string SamplePath(const std::string& relative);

// Skips the current test when the sample files are not there.
#define SKIP_WITHOUT_SAMPLES()                                           \
  do {                                                                   \
    if (SampleFolder().empty()) GTEST_SKIP() << "no jet-samples folder"; \
  } while (0)

#endif  // MAILMIGRATE_TESTS_COMMON_SAMPLEFOLDER_H
