// CAdoConnection over the system's own ADO where the Jet database cannot be
// opened (no such file, not a database, or no Jet provider installed): every
// operation fails cleanly, and the connection balances its COM apartment.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "tests/common/TempFolder.h"
#include "tests/windows/PlatformRecordset.h"

namespace {

// Runs `body` on a thread of its own, which starts outside any COM apartment.
template <class Body>
void OnFreshThread(Body body) {
  std::thread thread(body);
  thread.join();
}

// A recipient that holds a recordset of its own, to show it is not touched.
struct Recipient {
  Recipient() : rows(platform_ado::MakeIdRecordset({1})) { holder.Attach(rows); }
  bool Untouched() {
    return holder.Get().GetInterfacePtr() == rows.GetInterfacePtr() &&
           platform_ado::State(rows) == adStateOpen;
  }
  _RecordsetPtr rows;
  CAdoRecordset holder;
};

// True under Wine, whose ntdll names its version.
bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// `held`: the connection holds an ADO connection object (closed).
void ExpectEveryOperationFails(CAdoConnection& connection, bool held) {
  EXPECT_FALSE(connection.IsOpen());
  Recipient recipient;
  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", &recipient.holder), 0);
  EXPECT_TRUE(recipient.Untouched());
  EXPECT_EQ(connection.Execute("UPDATE t_emails SET f_read=1", nullptr), 0);
  // Recordset.Open on a closed connection object fails with adErrObjectClosed;
  // Wine's ADO (8.0) crashes there instead, so that call is made on Windows only.
  if (!held || !RunningUnderWine()) {
    EXPECT_FALSE(connection.OpenRecordset(recipient.holder, "SELECT * FROM t_emails"));
    EXPECT_TRUE(recipient.Untouched());
    for (CDbConnection::ReadCursor cursor :
         {CDbConnection::ReadCursor::kForwardOnly, CDbConnection::ReadCursor::kStatic}) {
      EXPECT_FALSE(
          connection.OpenReadOnlyRecordset(recipient.holder, "SELECT * FROM t_emails", cursor));
      EXPECT_TRUE(recipient.Untouched());
    }
  }
  connection.Close();
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
}

class AdoConnectionPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(AdoConnectionPlatformTest, ANeverOpenedConnectionFailsEveryOperation) {
  CAdoConnection connection;
  ExpectEveryOperationFails(connection, false);
}

TEST_F(AdoConnectionPlatformTest, OpenOfADatabaseThatCannotBeOpenedFailsCleanly) {
  TempFolder folder;
  const std::string notADatabase = (folder.Path() / "mail.003").string();
  WriteFile(notADatabase, std::string(4096, 'x'));
  struct Case {
    const char* what;
    std::string dataSource;
    const char* password;
  };
  const Case cases[] = {
      {"a file that does not exist", (folder.Path() / "missing.003").string(), "secret"},
      {"a file that is not a database", notADatabase, "secret"},
      {"values that need quoting", (folder.Path() / "a;b\"c.003").string(),
       "pw;Mode=Share Deny None"},
      {"empty values", "", ""},
  };
  CAdoConnection connection;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(connection.Open(c.dataSource.c_str(), c.password));
    ExpectEveryOperationFails(connection, true);
  }
  EXPECT_EQ(ReadFile(notADatabase), std::string(4096, 'x'));
}

TEST(AdoConnectionApartment, LeavesTheApartmentItEntered) {
  OnFreshThread([] {
    {
      CAdoConnection connection;
      EXPECT_FALSE(connection.Open("C:\\no such folder\\mail.003", "secret"));
    }
    // Nothing is left of the connection's apartment: this enters a new one.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  });
}

TEST(AdoConnectionApartment, LeavesAMultithreadedApartmentOfTheThreadAlone) {
  OnFreshThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      CAdoConnection connection;
      EXPECT_FALSE(connection.Open("C:\\no such folder\\mail.003", "secret"));
      EXPECT_FALSE(connection.IsOpen());
    }
    // The thread's own apartment is still there.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
  });
}

}  // namespace
