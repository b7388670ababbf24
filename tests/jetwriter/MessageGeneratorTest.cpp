// The generated messages: the same for the same seed, and the mix the
// legacy stores are meant to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tools/jetwriter/JetText.h"
#include "tools/jetwriter/MessageGenerator.h"
#include "tools/jetwriter/Windows1252.h"

namespace jetwriter_test {
namespace {

using jetwriter::GeneratedMessage;
using jetwriter::MessageGenerator;

size_t CodePoints(const std::string& utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::u16string Utf16(const std::string& utf8) {
  std::u16string text;
  EXPECT_TRUE(jetwriter::Utf8ToUtf16(utf8, &text));
  return text;
}

// Every text of a message: (column, value).
std::vector<std::pair<const char*, const std::optional<std::string>*>> Texts(const GeneratedMessage& m) {
  return {{"f_uidl", &m.f_uidl}, {"f_subject", &m.f_subject}, {"f_from", &m.f_from}, {"f_to", &m.f_to},
          {"f_cc", &m.f_cc},     {"f_bcc", &m.f_bcc},         {"f_tag", &m.f_tag},   {"f_history", &m.f_history},
          {"f_mimetext", &m.f_mimetext}};
}

TEST(MessageGenerator, SameSeedSameMessagesOtherSeedOtherMessages) {
  const MessageGenerator a(7, 300), b(7, 300), c(8, 300);
  for (uint32_t index : {0u, 1u, 150u, 299u}) {
    const GeneratedMessage x = a.Generate(index), y = b.Generate(index), z = c.Generate(index);
    EXPECT_EQ(x.f_uidl, y.f_uidl);
    EXPECT_EQ(x.f_subject, y.f_subject);
    EXPECT_EQ(x.f_mimetext, y.f_mimetext);
    EXPECT_EQ(x.f_date, y.f_date);
    EXPECT_NE(x.f_mimetext, z.f_mimetext);
  }
}

TEST(MessageGenerator, MessagesFitTheTableAndHoldTheIntendedMix) {
  const uint32_t count = 2000;
  const MessageGenerator generator(1, count);
  std::set<std::string> uidls;
  size_t non_ascii_subjects = 0, non_ascii_uidls = 0, null_cc = 0, empty_cc = 0, null_history = 0;
  size_t beyond_1252 = 0, latin_sources = 0, non_bmp_addresses = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const GeneratedMessage m = generator.Generate(index);
    ASSERT_EQ(m.f_id, static_cast<int32_t>(index + 1));
    ASSERT_TRUE(m.f_uidl);
    EXPECT_TRUE(uidls.insert(*m.f_uidl).second) << "repeated UIDL " << *m.f_uidl;
    for (const auto& [column, text] : Texts(m)) {
      if (!*text) continue;
      const std::u16string units = Utf16(**text);
      for (char16_t unit : units) {
        ASSERT_TRUE(unit != 0 && (unit < 0x80 || unit > 0x9F)) << column << " of message " << index;
      }
      if (std::string(column) != "f_history" && std::string(column) != "f_mimetext") {
        ASSERT_LE(units.size(), 255u) << column << " of message " << index;
      }
    }
    if (m.f_mimetext) {
      EXPECT_EQ(m.f_size, static_cast<int32_t>(m.f_mimetext->empty() ? generator.SourceLength(index) : CodePoints(*m.f_mimetext)));
      const std::string cp1252 = jetwriter::Utf8ToWindows1252(*m.f_mimetext);
      auto marks = [](const std::string& text) { return std::count(text.begin(), text.end(), '?'); };
      if (marks(cp1252) > marks(*m.f_mimetext)) ++beyond_1252;
      else if (!IsAscii(*m.f_mimetext)) ++latin_sources;
    }
    non_ascii_subjects += m.f_subject && !IsAscii(*m.f_subject);
    non_ascii_uidls += !IsAscii(*m.f_uidl);
    null_cc += !m.f_cc;
    empty_cc += m.f_cc && m.f_cc->empty();
    null_history += !m.f_history;
    non_bmp_addresses += m.f_to && Utf16(*m.f_to).size() > CodePoints(*m.f_to);
  }
  // Shares, loosely: each kind is present without being the rule.
  auto share = [&](size_t n) { return static_cast<double>(n) / count; };
  EXPECT_GT(share(non_ascii_subjects), 0.10);
  EXPECT_LT(share(non_ascii_subjects), 0.45);
  EXPECT_GT(share(non_ascii_uidls), 0.02);
  EXPECT_LT(share(non_ascii_uidls), 0.25);
  EXPECT_GT(share(null_cc), 0.3);
  EXPECT_GT(empty_cc, 0u);
  EXPECT_GT(null_history, 0u);
  EXPECT_GT(non_bmp_addresses, 0u);
  EXPECT_GT(share(latin_sources), 0.05);
  EXPECT_GT(beyond_1252, 0u);
  EXPECT_LT(share(beyond_1252), 0.3);
}

TEST(MessageGenerator, SourceSizesKeepAStoreBelowTwoGigabytes) {
  struct Mix {
    size_t normal = 0, large = 0, huge = 0;
    double total = 0, longest = 0;
  };
  auto mix_of = [](uint32_t count) {
    const MessageGenerator generator(1, count);
    Mix mix;
    for (uint32_t index = 0; index < count; ++index) {
      const double chars = static_cast<double>(generator.SourceLength(index));
      mix.total += chars;
      mix.longest = std::max(mix.longest, chars);
      if (chars >= 2000000) ++mix.huge;
      else if (chars >= 100000) ++mix.large;
      else ++mix.normal;
    }
    return mix;
  };
  const Mix at_100k = mix_of(100000);
  EXPECT_LT(at_100k.total / 100000, 9000.0);  // memos are UTF-16: 1.8 GB at most
  EXPECT_EQ(at_100k.huge, 3u);
  EXPECT_GT(at_100k.large, 50u);
  EXPECT_LT(at_100k.large, 200u);
  EXPECT_LE(at_100k.longest, 8000000.0);
  // Larger counts shrink the sources to the same total.
  EXPECT_LT(mix_of(250000).total, 9.1e8);
  // Small stores still have a few big messages.
  EXPECT_EQ(mix_of(50).huge, 1u);
}

}  // namespace
}  // namespace jetwriter_test
