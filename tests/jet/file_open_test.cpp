// Opening files: what is not a Jet 3 or Jet 4 file, passwords (right,
// wrong, none), and files too short to be read.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/jet/Rc4.h"
#include "tests/jet/test_support.h"

namespace jet_test {
namespace {

using jet::Error;

struct PasswordCase {
  const char* file;
  const char* password;
  Error error;
};

constexpr char kV2000Password[] = "mdb-reader/test/password/data/V2000_with-password.mdb";
constexpr char kV2003Password[] = "mdb-reader/test/password/data/V2003_with-password.mdb";
constexpr char kUcanPassword[] = "ucanaccess/src/test/resources/testdbs/password.mdb";
constexpr char kJetToObjectsPassword[] = "JetToObjects/src/JetToObjects.Tests/password-database.mdb";

const PasswordCase kPasswordCases[] = {
    {kV2000Password, "password", Error::kOk},
    {kV2000Password, "Password", Error::kWrongPassword},
    {kV2000Password, "", Error::kWrongPassword},
    {kV2003Password, "password", Error::kOk},
    {kV2003Password, "passwor", Error::kWrongPassword},
    {kV2003Password, "", Error::kWrongPassword},
    {kUcanPassword, "ucanaccess", Error::kOk},
    {kUcanPassword, "ucanaccess ", Error::kWrongPassword},
    {kUcanPassword, "", Error::kWrongPassword},
    {kJetToObjectsPassword, "abcd1234", Error::kOk},
    {kJetToObjectsPassword, "abcd123", Error::kWrongPassword},
    {kJetToObjectsPassword, "", Error::kWrongPassword},
    // Unprotected files open with any password.
    {"mdb-reader/test/password/data/V1997_no-password.mdb", "", Error::kOk},
    {"mdb-reader/test/password/data/V1997_no-password.mdb", "password", Error::kOk},
    {"mdb-reader/test/password/data/V2000_no-password.mdb", "password", Error::kOk},
    {"mdb-reader/test/password/data/V2003_no-password.mdb", "qb_storevaults_k71mw", Error::kOk},
};

class PasswordTest : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordTest, Opens) {
  SKIP_WITHOUT_SAMPLES();
  const PasswordCase& c = GetParam();
  std::unique_ptr<jet::Database> database;
  EXPECT_EQ(OpenSample(c.file, c.password, &database), c.error);
  EXPECT_EQ(database != nullptr, c.error == Error::kOk);
}

INSTANTIATE_TEST_SUITE_P(Samples, PasswordTest, testing::ValuesIn(kPasswordCases));

// Jet 3 keeps the password as code-page bytes under the header mask only.
// No sample has one, so one is written into a copy of an unprotected file.
std::vector<uint8_t> Jet3WithPassword(const std::string& password) {
  std::vector<uint8_t> image = ReadFileBytes(SamplePath("jackcess/src/test/data/V1997/testV1997.mdb"));
  const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
  jet::Rc4Apply(key, sizeof key, image.data() + 0x18, 126);
  std::fill(image.begin() + 0x42, image.begin() + 0x42 + 20, 0);
  std::copy(password.begin(), password.end(), image.begin() + 0x42);
  jet::Rc4Apply(key, sizeof key, image.data() + 0x18, 126);
  return image;
}

struct Jet3PasswordCase {
  const char* name;
  std::string stored;      // code-page bytes
  std::u16string given;
  bool custom_decoder;     // decode bytes as Latin-1, but '#' as U+0436
  Error error;
};

class Jet3PasswordTest : public testing::TestWithParam<Jet3PasswordCase> {};

TEST_P(Jet3PasswordTest, Opens) {
  SKIP_WITHOUT_SAMPLES();
  const Jet3PasswordCase& c = GetParam();
  jet::OpenOptions options;
  options.password = c.given;
  if (c.custom_decoder) {
    options.decode_ansi = [](const char* bytes, size_t length) {
      std::u16string text;
      for (size_t i = 0; i < length; ++i) {
        text += bytes[i] == '#' ? u'\u0436' : static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
      }
      return text;
    };
  }
  std::unique_ptr<jet::Database> database;
  EXPECT_EQ(OpenImage(Jet3WithPassword(c.stored), &database, options), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jet3PasswordTest,
    testing::Values(Jet3PasswordCase{"Right", "geheim", u"geheim", false, Error::kOk},
                    Jet3PasswordCase{"Wrong", "geheim", u"Geheim", false, Error::kWrongPassword},
                    Jet3PasswordCase{"None", "geheim", u"", false, Error::kWrongPassword},
                    Jet3PasswordCase{"Windows1252ByDefault", "caf\xE9\x80", u"caf\u00E9\u20AC",
                                     false, Error::kOk},
                    Jet3PasswordCase{"ThroughTheDecoder", "ab#", u"ab\u0436", true, Error::kOk},
                    Jet3PasswordCase{"FullTwentyBytes", "abcdefghijklmnopqrst",
                                     u"abcdefghijklmnopqrst", false, Error::kOk}),
    [](const testing::TestParamInfo<Jet3PasswordCase>& info) {
      return std::string(info.param.name);
    });

// Jet 4 keeps 20 UCS-2 characters, masked by the header keystream and by
// the creation date; a password of all 20 has no terminating NUL.
std::vector<uint8_t> Jet4WithPassword(const std::u16string& password) {
  std::vector<uint8_t> image =
      ReadFileBytes(SamplePath("mdb-reader/test/password/data/V2000_no-password.mdb"));
  const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
  jet::Rc4Apply(key, sizeof key, image.data() + 0x18, 128);
  double created;
  std::memcpy(&created, image.data() + 0x72, sizeof created);
  const uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(created));
  for (size_t i = 0; i < 40; ++i) {
    const char16_t unit = i / 2 < password.size() ? password[i / 2] : 0;
    const uint8_t byte = static_cast<uint8_t>(i % 2 ? unit >> 8 : unit);
    image[0x42 + i] = byte ^ static_cast<uint8_t>(mask >> (8 * (i % 4)));
  }
  jet::Rc4Apply(key, sizeof key, image.data() + 0x18, 128);
  return image;
}

TEST(Jet4PasswordTest, TwentyCharacters) {
  SKIP_WITHOUT_SAMPLES();
  const std::vector<uint8_t> image = Jet4WithPassword(u"qb_storevaults_k71mw");
  const std::vector<std::pair<std::u16string, Error>> cases = {
      {u"qb_storevaults_k71mw", Error::kOk},
      {u"qb_storevaults_k71m", Error::kWrongPassword},
      {u"qb_storevaults_k71mwx", Error::kWrongPassword},
      {u"", Error::kWrongPassword},
  };
  for (const auto& [given, error] : cases) {
    jet::OpenOptions options;
    options.password = given;
    std::unique_ptr<jet::Database> database;
    EXPECT_EQ(OpenImage(image, &database, options), error) << Utf8(given);
  }
}

struct ImageCase {
  const char* name;
  std::vector<uint8_t> image;
  Error error;
};

std::vector<uint8_t> Header(uint8_t version, const char* engine = "Standard Jet DB") {
  std::vector<uint8_t> image(4096 * 4, 0);
  image[1] = 1;
  std::copy(engine, engine + 15, image.begin() + 4);
  image[0x14] = version;
  return image;
}

std::vector<ImageCase> ImageCases() {
  std::vector<uint8_t> jet4 = ReadFileBytes(SamplePath("jackcess/src/test/data/V2000/testV2000.mdb"));
  std::vector<uint8_t> cut_header(jet4.begin(), jet4.begin() + 3000);
  std::vector<uint8_t> two_pages(jet4.begin(), jet4.begin() + 2 * 4096);
  return {
      {"Empty", {}, Error::kNotJet},
      {"Text", std::vector<uint8_t>(5000, 'x'), Error::kNotJet},
      {"AceFormat", Header(2, "Standard ACE DB"), Error::kNotJet},
      {"AceVersionNumber", Header(2), Error::kNotJet},
      {"LaterAceVersion", Header(5), Error::kNotJet},
      {"HeaderCut", cut_header, Error::kDamaged},
      {"NoCatalogPage", two_pages, Error::kDamaged},
  };
}

TEST(FileKindTest, OpensOnlyJetFiles) {
  SKIP_WITHOUT_SAMPLES();
  for (const ImageCase& c : ImageCases()) {
    std::unique_ptr<jet::Database> database;
    EXPECT_EQ(OpenImage(c.image, &database), c.error) << c.name;
  }
}

TEST(FileKindTest, MissingFile) {
  jet::Error error = Error::kOk;
  EXPECT_EQ(jet::OpenFileSource("/nonexistent/mail.003", &error), nullptr);
  EXPECT_EQ(error, Error::kNotFound);
  EXPECT_EQ(jet::OpenFileSource("/", &error), nullptr);
  EXPECT_EQ(error, Error::kNotFound);
  std::unique_ptr<jet::Database> database;
  EXPECT_EQ(jet::Database::Open(nullptr, jet::OpenOptions(), &database), Error::kNotFound);
}

}  // namespace
}  // namespace jet_test
