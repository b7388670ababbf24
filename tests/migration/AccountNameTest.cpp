// Account names judged as the code page they are written in reads them.
#include "migration/AccountName.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/CodePageCases.h"

namespace {

TEST(AccountName, EachCodePageReadsTheNameByItsCharacters) {
  for (const AccountNameCase& c : kAccountNameCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.label);
    EXPECT_EQ(IsSingleFolderNameInCodePage(c.account, c.codePage), c.accepted);
  }
}

// The exported check reads the name in the ANSI code page.
TEST(AccountName, TheAnsiCodePageJudgesTheLibrarysNames) {
  for (const AccountNameCase& c : kAccountNameCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.label);
    EXPECT_EQ(IsSingleFolderName(c.account), IsSingleFolderNameInCodePage(c.account, GetACP()));
  }
  EXPECT_FALSE(IsSingleFolderName(nullptr));
  EXPECT_FALSE(IsSingleFolderNameInCodePage(nullptr, 932));
}

TEST(AccountName, ANameNoPathCouldHoldIsRefused) {
  for (const unsigned int codePage : {932u, 1252u}) {
    SCOPED_TRACE(codePage);
    EXPECT_TRUE(IsSingleFolderNameInCodePage(std::string(MAX_PATH, 'a').c_str(), codePage));
    EXPECT_FALSE(IsSingleFolderNameInCodePage(std::string(MAX_PATH + 1, 'a').c_str(), codePage));
  }
  std::string so;
  for (int i = 0; i < MAX_PATH / 2; ++i) so += "\x83\x5C";
  EXPECT_TRUE(IsSingleFolderNameInCodePage(so.c_str(), 932));
  EXPECT_FALSE(IsSingleFolderNameInCodePage((so + "\x83\x5C").c_str(), 932));
}

// A code page the system does not know takes no name.
TEST(AccountName, AnUnknownCodePageTakesNoName) {
  EXPECT_FALSE(IsSingleFolderNameInCodePage("alice", 12345));
}

}  // namespace
