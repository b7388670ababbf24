/*
 * Drives the one shared trace log through its testing setters and reads back the text it produced.
 * The fixture points the log at a captured stream before a test and puts its settings back
 * afterwards, since the instance is the same object for all of them. A test first enables the log,
 * then writes, then compares the captured text or its growth. Setting a new file closes the one
 * before it.
 */
#include "support/TraceLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "platform/kernel.h"
#include "tests/support/CapturedStream.h"

namespace {

// The log writing into memory; every test leaves it as it was created.
class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_log = CTraceLog::Instance();
    ASSERT_NE(m_log, nullptr);
    FILE* file = m_capture.Open();
    ASSERT_NE(file, nullptr);
    m_log->SetFileForTesting(file);
  }

  // The settings live in the shared instance, so one left behind would reach the next test. The
  // threshold test, for example, ends at 10, but its own first case needs 40 again when the tests
  // are repeated.
  void TearDown() override {
    m_log->SetFileForTesting(nullptr);  // closes the stream
    m_log->SetEnabledForTesting(false);
    m_log->SetMinLevelForTesting(40);
    m_log->SetNameForTesting("");
    m_log->SetWithThreadIdForTesting(false);
  }

  // Everything written so far (the log flushes after each line).
  std::string Written() const { return m_capture.Contents(); }

  CTraceLog* m_log = nullptr;
  CCapturedStream m_capture;
};

// The two platform calls take their arguments in opposite order. The result is 19 characters, so
// it fits the buffer with its terminator.
std::string DateTime(std::time_t when) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

TEST_F(TraceLogTest, InstanceIsOneObject) { EXPECT_EQ(CTraceLog::Instance(), m_log); }

TEST_F(TraceLogTest, TheLogAsCreatedWritesNothing) {
  // A level far above the threshold leaves the disabled state as the reason for the empty output.
  m_log->Write(1000, "%s", "dropped");
  EXPECT_EQ(Written(), "");
}

TEST_F(TraceLogTest, WritesLevelsFromTheThresholdUp) {
  m_log->SetEnabledForTesting(true);
  const struct {
    int32_t level;
    // INT32_MIN shows that levels compare as signed: read as unsigned it would be 2147483648,
    // above 40, and would be written.
    bool written;
  } cases[] = {{39, false}, {40, true}, {41, true}, {INT32_MIN, false}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const size_t before = m_capture.Size();
    m_log->Write(c.level, "line");
    EXPECT_EQ(m_capture.Size() > before, c.written);
  }
  m_log->SetMinLevelForTesting(10);
  const size_t before = m_capture.Size();
  m_log->Write(10, "line");
  EXPECT_NE(Written().find("]-[10]-[", before), std::string::npos);
}

TEST_F(TraceLogTest, LineCarriesNameLocalTimeLevelAndMessage) {
  m_log->SetEnabledForTesting(true);
  m_log->SetNameForTesting("mm");
  // The clock may tick during the write, so the stamp may match the second on either side of it.
  const std::time_t before = std::time(nullptr);
  m_log->Write(42, "%s=%d", "count", 7);
  const std::time_t after = std::time(nullptr);

  const std::string line = Written();
  std::smatch fields;
  ASSERT_TRUE(std::regex_match(
      line, fields,
      std::regex(
          R"(\[mm\]-\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\]-\[42\]-\[0x00000000\]-\[count=7\]\n)")))
      << line;
  const std::string stamp = fields[1];
  EXPECT_TRUE(stamp == DateTime(before) || stamp == DateTime(after)) << stamp;
}

TEST_F(TraceLogTest, ThreadIdIsTheCallersInEightHexDigits) {
  m_log->SetEnabledForTesting(true);
  m_log->SetWithThreadIdForTesting(true);
  m_log->Write(40, "x");
  char expected[32];
  std::snprintf(expected, sizeof expected, "]-[0x%08X]-[x]\n",
                static_cast<unsigned int>(GetCurrentThreadId()));
  const std::string line = Written();
  // Without this check a shorter line would make the unsigned subtraction below wrap, and substr
  // would throw.
  ASSERT_GE(line.size(), std::string(expected).size());
  EXPECT_EQ(line.substr(line.size() - std::string(expected).size()), expected);
}

TEST_F(TraceLogTest, EmptyMessageStillMakesALine) {
  m_log->SetEnabledForTesting(true);
  m_log->Write(40, "");
  const std::string line = Written();
  ASSERT_GE(line.size(), 3u);
  EXPECT_EQ(line.substr(line.size() - 3), "[]\n");
  EXPECT_EQ(line.front(), '[');
}

TEST_F(TraceLogTest, LongNameIsCutTo31Bytes) {
  m_log->SetEnabledForTesting(true);
  m_log->SetNameForTesting(std::string(40, 'n').c_str());
  m_log->Write(40, "m");
  // 35 is the opening bracket, 31 name bytes and the three characters that follow them.
  EXPECT_EQ(Written().substr(0, 35), "[" + std::string(31, 'n') + "]-[");
}

TEST_F(TraceLogTest, WithoutAFileLinesAreDropped) {
  m_log->SetEnabledForTesting(true);
  m_log->SetFileForTesting(nullptr);
  m_log->Write(40, "%s", "nowhere");  // formats, writes nowhere, does not fail
  FILE* file = m_capture.Open();
  ASSERT_NE(file, nullptr);
  m_log->SetFileForTesting(file);
  m_log->Write(40, "after");
  EXPECT_EQ(Written().find("nowhere"), std::string::npos);
  EXPECT_NE(Written().find("[after]"), std::string::npos);
}

}  // namespace
