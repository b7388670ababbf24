// The generated messages: the same for the same seed, and the mix the
// legacy stores are meant to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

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
std::vector<std::pair<const char*, const std::optional<std::string>*>> Texts(
    const GeneratedMessage& m) {
  return {{"f_uidl", &m.f_uidl}, {"f_subject", &m.f_subject}, {"f_from", &m.f_from},
          {"f_to", &m.f_to},     {"f_cc", &m.f_cc},           {"f_bcc", &m.f_bcc},
          {"f_tag", &m.f_tag},   {"f_history", &m.f_history}, {"f_mimetext", &m.f_mimetext}};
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
  size_t non_ascii_subjects = 0, non_ascii_uidls = 0, null_cc = 0, empty_cc = 0, null_history = 0;
  size_t beyond_1252 = 0, latin_sources = 0, non_bmp_addresses = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const GeneratedMessage m = generator.Generate(index);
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
      EXPECT_EQ(m.f_size, static_cast<int32_t>(m.f_mimetext->empty() ? generator.SourceLength(index)
                                                                     : CodePoints(*m.f_mimetext)));
      const std::string cp1252 = jetwriter::Utf8ToWindows1252(*m.f_mimetext);
      auto marks = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '?');
      };
      if (marks(cp1252) > marks(*m.f_mimetext)) ++beyond_1252;
      else if (!IsAscii(*m.f_mimetext)) ++latin_sources;
    }
    non_ascii_subjects += m.f_subject && !IsAscii(*m.f_subject);
    non_ascii_uidls += m.f_uidl && !IsAscii(*m.f_uidl);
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

// Everything a migration stores of a row: every column but f_id, NULL as empty text or 0.
std::string StoredContent(const GeneratedMessage& m) {
  std::string content;
  for (const auto& [column, text] : Texts(m)) {
    const std::string value = text->value_or("");
    content += std::to_string(value.size()) + ":" + value;
  }
  for (const auto* number : {&m.f_date, &m.f_size, &m.f_folderid, &m.f_read, &m.f_attachmentcount,
                             &m.f_hasbody, &m.f_deleted}) {
    content += "#" + std::to_string(number->value_or(0));
  }
  return content;
}

TEST(MessageGenerator, RowsAreShapedAsRealStoresAndSayWhichAreOneMessage) {
  const uint32_t count = 3000;
  const MessageGenerator generator(3, count);
  std::map<std::string, uint32_t> first_row_of;  // stored content -> first row
  std::map<std::string, std::set<std::string>> contents_of_uidl;
  std::set<int32_t> ids;
  size_t null_uidls = 0, empty_uidls = 0, repeats = 0, null_for_empty = 0, id_gaps = 0;
  int32_t last_id = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const GeneratedMessage m = generator.Generate(index);
    if (index == 0) {
      EXPECT_EQ(m.f_id, 1);
    }
    ASSERT_GT(m.f_id, last_id) << "row " << index;
    id_gaps += m.f_id > last_id + 1;
    last_id = m.f_id;
    null_uidls += !m.f_uidl;
    empty_uidls += m.f_uidl && m.f_uidl->empty();
    const std::string content = StoredContent(m);
    const auto [first, is_new] = first_row_of.emplace(content, index);
    ASSERT_EQ(m.message, first->second) << "row " << index;
    if (!is_new) {
      ++repeats;
      // The same message may differ in the legacy store by a NULL where the other has "".
      const GeneratedMessage original = generator.Generate(first->second);
      null_for_empty +=
          std::make_tuple(original.f_uidl, original.f_subject, original.f_cc, original.f_bcc,
                          original.f_tag, original.f_history) !=
          std::make_tuple(m.f_uidl, m.f_subject, m.f_cc, m.f_bcc, m.f_tag, m.f_history);
    }
    if (m.f_uidl && !m.f_uidl->empty()) contents_of_uidl[*m.f_uidl].insert(content);
  }
  size_t shared_uidls = 0;
  for (const auto& [uidl, contents] : contents_of_uidl) shared_uidls += contents.size() > 1;
  auto share = [&](size_t n) { return static_cast<double>(n) / count; };
  // A few percent each; loosely, so that only a change of the mix fails.
  for (const auto& [what, n] : {std::pair{"NULL UIDLs", null_uidls},
                                {"empty UIDLs", empty_uidls},
                                {"repeated rows", repeats},
                                {"UIDLs of several messages", shared_uidls}}) {
    EXPECT_GT(share(n), 0.01) << what;
    EXPECT_LT(share(n), 0.08) << what;
  }
  EXPECT_GT(null_for_empty, 0u);
  EXPECT_GT(share(id_gaps), 0.01);
  EXPECT_GT(last_id, static_cast<int32_t>(count * 105 / 100));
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
