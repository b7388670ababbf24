// Connection.Mode of the provider's connection, and the sharing it asks for:
// a connection denying writers and a program writing the file exclude each
// other, played in one process with open-file-description locks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/jetprovider/AdoInterfaces.h"
#include "platform/jetprovider/Errors.h"
#include "tests/common/TempFolder.h"
#include "tests/common/WriterLock.h"
#include "tests/platform/jetprovider/ComTestSupport.h"
#include "tools/jetwriter/JetWriter.h"

namespace {

using provider_test::Bstr;
using provider_test::JetConnectionString;

const ConnectModeEnum kReadDenyingWriters =
    static_cast<ConnectModeEnum>(adModeRead | adModeShareDenyWrite);

// t_emails(f_id Long) holding `ids`.
bool WriteStore(const std::string& path, const std::vector<int>& ids, std::string* error) {
  jetwriter::TableSpec table;
  table.name = "t_emails";
  table.columns = {{"f_id", jetwriter::ColumnType::kInt32, 0}};
  auto writer = jetwriter::JetWriter::Create(path, table, jetwriter::WriterOptions(), error);
  if (!writer) return false;
  for (int id : ids) {
    if (!writer->AppendRow({jetwriter::Value::Int(id)}, error)) return false;
  }
  return writer->Finish(error);
}

// As the library connects: without session pooling, so that Close lets go of
// the file (a pooled one stays open, and held, for a while).
std::u16string Unpooled(const std::string& path) {
  return JetConnectionString(path, u"") + u"OLE DB Services=-2;";
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShareModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("mail.003");
    std::string error;
    ASSERT_TRUE(WriteStore(path_, {7, 3, 9}, &error)) << error;
  }

  // Creates `connection` anew, sets its Mode to `mode` and opens it: the HRESULT of Open.
  HRESULT OpenWith(ConnectModeEnum mode, _ConnectionPtr& connection) {
    EXPECT_EQ(connection.CreateInstance("ADODB.Connection", nullptr, 7), S_OK);
    const HRESULT set = connection->put_Mode(mode);
    if (FAILED(set)) return set;
    Bstr text(Unpooled(path_));
    Bstr empty(u"");
    return connection->Open(text.get(), empty.get(), empty.get(), 0);
  }
  static LONG State(const _ConnectionPtr& connection) {
    LONG state = -1;
    EXPECT_EQ(connection->get_State(&state), S_OK);
    return state;
  }
  static ConnectModeEnum Mode(const _ConnectionPtr& connection) {
    ConnectModeEnum mode = static_cast<ConnectModeEnum>(-1);
    EXPECT_EQ(connection->get_Mode(&mode), S_OK);
    return mode;
  }

  TempFolder folder_;
  std::string path_;
};

TEST_F(ShareModeTest, TheModeIsAConnectModeCombinationSetWhileClosedOnly) {
  _ConnectionPtr connection;
  ASSERT_EQ(connection.CreateInstance("ADODB.Connection", nullptr, 7), S_OK);
  EXPECT_EQ(Mode(connection), adModeUnknown);
  for (long valid : {0L, 1L, 2L, 3L, 4L, 8L, 9L, 12L, 16L, 17L, 0x400008L}) {
    EXPECT_EQ(connection->put_Mode(static_cast<ConnectModeEnum>(valid)), S_OK) << valid;
    EXPECT_EQ(Mode(connection), valid);
  }
  ASSERT_EQ(connection->put_Mode(kReadDenyingWriters), S_OK);
  for (long invalid : {-1L, 20L, 24L, 28L, 32L, 0x100L, 0x800000L}) {
    EXPECT_EQ(connection->put_Mode(static_cast<ConnectModeEnum>(invalid)),
              AdoErrorResult(adErrInvalidArgument))
        << invalid;
    EXPECT_EQ(Mode(connection), kReadDenyingWriters);
  }

  Bstr text(Unpooled(path_));
  Bstr empty(u"");
  ASSERT_EQ(connection->Open(text.get(), empty.get(), empty.get(), 0), S_OK);
  EXPECT_EQ(connection->put_Mode(adModeUnknown), AdoErrorResult(adErrObjectOpen));
  EXPECT_EQ(Mode(connection), kReadDenyingWriters);
  ASSERT_EQ(connection->Close(), S_OK);
  EXPECT_EQ(connection->put_Mode(adModeUnknown), S_OK);
}

TEST_F(ShareModeTest, AFileAWriterHoldsIsNotOpenedToDenyWriters) {
  {
    WriterLock writer(path_);
    ASSERT_TRUE(writer.Held());
    _ConnectionPtr denying;
    EXPECT_EQ(OpenWith(kReadDenyingWriters, denying), jetprovider::kResultFileInUse);
    EXPECT_EQ(State(denying), adStateClosed);
    // Without denying writers a connection opens as it always did.
    for (ConnectModeEnum sharing : {adModeUnknown, adModeRead, adModeShareDenyNone}) {
      _ConnectionPtr sharingOne;
      EXPECT_EQ(OpenWith(sharing, sharingOne), S_OK) << sharing;
    }
  }
  _ConnectionPtr afterwards;
  EXPECT_EQ(OpenWith(kReadDenyingWriters, afterwards), S_OK);
}

TEST_F(ShareModeTest, WhileAConnectionDeniesWritersNoWriterTakesTheFile) {
  const std::string before = Contents(path_);
  _ConnectionPtr first;
  ASSERT_EQ(OpenWith(kReadDenyingWriters, first), S_OK);
  EXPECT_FALSE(WriterLock::CanTake(path_));
  // The project's own writer refuses the file and leaves it as it was.
  std::string error;
  EXPECT_FALSE(WriteStore(path_, {1}, &error));
  EXPECT_NE(error.find("another program holds"), std::string::npos) << error;
  EXPECT_EQ(Contents(path_), before);

  // Readers denying writers share the file; it is free once the last lets go.
  _ConnectionPtr second;
  ASSERT_EQ(OpenWith(kReadDenyingWriters, second), S_OK);
  ASSERT_EQ(first->Close(), S_OK);
  EXPECT_FALSE(WriterLock::CanTake(path_));
  ASSERT_EQ(second->Close(), S_OK);
  EXPECT_TRUE(WriterLock::CanTake(path_));
  EXPECT_TRUE(WriteStore(path_, {1}, &error)) << error;

  // The same object opened again takes the lock again.
  Bstr text(Unpooled(path_));
  Bstr empty(u"");
  ASSERT_EQ(first->Open(text.get(), empty.get(), empty.get(), 0), S_OK);
  EXPECT_FALSE(WriterLock::CanTake(path_));
}

// The lock goes with the open file, which a recordset keeps open.
TEST_F(ShareModeTest, ARecordsetOutlivingItsConnectionKeepsWritersOut) {
  _ConnectionPtr connection;
  ASSERT_EQ(OpenWith(kReadDenyingWriters, connection), S_OK);
  Bstr statement(u"SELECT f_id FROM t_emails");
  _RecordsetPtr rows;
  ASSERT_EQ(connection->Execute(statement.get(), nullptr, adCmdText, &rows), S_OK);
  ASSERT_EQ(connection->Close(), S_OK);
  EXPECT_FALSE(WriterLock::CanTake(path_));
  rows.Release();
  EXPECT_TRUE(WriterLock::CanTake(path_));
}

TEST_F(ShareModeTest, AWriterHoldsItsFileUntilItFinishes) {
  jetwriter::TableSpec table;
  table.name = "t_emails";
  table.columns = {{"f_id", jetwriter::ColumnType::kInt32, 0}};
  std::string error;
  const std::string path = folder_.File("being-written.003");
  auto writer = jetwriter::JetWriter::Create(path, table, jetwriter::WriterOptions(), &error);
  ASSERT_TRUE(writer) << error;
  path_ = path;
  _ConnectionPtr reader;
  EXPECT_EQ(OpenWith(kReadDenyingWriters, reader), jetprovider::kResultFileInUse);
  ASSERT_TRUE(writer->AppendRow({jetwriter::Value::Int(5)}, &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;
  _ConnectionPtr after;
  EXPECT_EQ(OpenWith(kReadDenyingWriters, after), S_OK);
}

TEST_F(ShareModeTest, DenyingReadersIsRefusedAndNothingIsHeld) {
  for (ConnectModeEnum sharing : {adModeShareDenyRead, adModeShareExclusive}) {
    _ConnectionPtr connection;
    EXPECT_EQ(OpenWith(sharing, connection), AdoErrorResult(adErrFeatureNotAvailable));
    EXPECT_EQ(State(connection), adStateClosed);
    EXPECT_TRUE(WriterLock::CanTake(path_));
  }
}

TEST_F(ShareModeTest, AMissingFileIsNotFoundWhateverTheMode) {
  path_ = folder_.File("missing.003");
  for (ConnectModeEnum mode : {adModeUnknown, kReadDenyingWriters}) {
    _ConnectionPtr connection;
    EXPECT_EQ(OpenWith(mode, connection), jetprovider::kResultFileNotFound) << mode;
  }
}

// A named pipe in the file's place has no writer: an open that waited for one would never
// return. It is refused at once, as no database, whatever the mode.
TEST_F(ShareModeTest, ANamedPipeIsRefusedWithoutWaitingWhateverTheMode) {
  path_ = folder_.File("pipe.003");
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  for (ConnectModeEnum mode : {adModeUnknown, kReadDenyingWriters}) {
    _ConnectionPtr connection;
    EXPECT_EQ(OpenWith(mode, connection), jetprovider::kResultFileNotFound) << mode;
  }
}

}  // namespace
