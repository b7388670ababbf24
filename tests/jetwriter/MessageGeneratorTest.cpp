// The generated messages: the same for the same seed, and the mix the
// legacy stores are meant to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "support/Sha256.h"
#include "tools/jetwriter/JetText.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"
#include "tools/jetwriter/StoredForm.h"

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

std::u16string Utf16(const std::string& wtf8) {
  std::u16string text;
  EXPECT_TRUE(jetwriter::Wtf8ToUtf16(wtf8, &text));
  return text;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether `units` holds a surrogate that is not half of a pair.
bool HasLoneSurrogate(const std::u16string& units) {
  for (size_t n = 0; n < units.size(); ++n) {
    if (IsHighSurrogate(units[n]) && n + 1 < units.size() && IsLowSurrogate(units[n + 1])) ++n;
    else if (IsHighSurrogate(units[n]) || IsLowSurrogate(units[n])) return true;
  }
  return false;
}

// Every text of a message: (column, value).
std::vector<std::pair<const char*, const std::optional<std::string>*>> Texts(
    const GeneratedMessage& m) {
  return {{"f_uidl", &m.f_uidl}, {"f_subject", &m.f_subject}, {"f_from", &m.f_from},
          {"f_to", &m.f_to},     {"f_cc", &m.f_cc},           {"f_bcc", &m.f_bcc},
          {"f_tag", &m.f_tag},   {"f_history", &m.f_history}, {"f_mimetext", &m.f_mimetext}};
}

// The expected-file lines of the first `count` rows of `seed`: every column of every row.
std::string ExpectedLines(uint64_t seed, uint32_t count, jetwriter::SourceSizes sizes) {
  const MessageGenerator generator(seed, count, sizes);
  std::string lines;
  for (uint32_t index = 0; index < count; ++index)
    lines += jetwriter::ExpectedRowJson(generator.Generate(index)) + "\n";
  return lines;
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
  // The same rows on every machine: pinned by their digest, so that any change of the
  // generator, or anything in it that differs between platforms, shows here.
  using jetwriter::SourceSizes;
  EXPECT_EQ(Sha256Hex(ExpectedLines(11, 400, SourceSizes::kMixed)),
            "936799857d8806494863d2b50893e67877280426a18e7a56f04af62d3549f810");
  EXPECT_EQ(Sha256Hex(ExpectedLines(11, 400, SourceSizes::kSmall)),
            "127aceb2f8f1a9b2f7959b22ce92a03e416c74536137c7a03a801846d905db16");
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
      const bool source = std::string(column) == "f_mimetext";
      for (char16_t unit : units) {
        // Only a source holds U+0000; no text a C1 control or U+FFFD.
        ASSERT_TRUE((unit != 0 || source) && (unit < 0x80 || unit > 0x9F) && unit != 0xFFFD)
            << column << " of message " << index;
      }
      ASSERT_TRUE(!HasLoneSurrogate(units) || std::string(column) == "f_subject")
          << column << " of message " << index;
      if (std::string(column) != "f_history" && std::string(column) != "f_mimetext") {
        ASSERT_LE(units.size(), 255u) << column << " of message " << index;
      }
    }
    if (m.f_mimetext) {
      EXPECT_EQ(m.f_size, static_cast<int32_t>(m.f_mimetext->empty() ? generator.SourceLength(index)
                                                                     : CodePoints(*m.f_mimetext)));
      std::string cp1252;
      if (!jetwriter::ToWindows1252Exactly(*m.f_mimetext, &cp1252)) ++beyond_1252;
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

// What a source holds beyond Windows-1252, by the first kind found.
enum class SourceKind { kWindows1252, kEmoji, kCjk, kCyrillic, kOtherScripts };

SourceKind KindOf(const std::u16string& units) {
  bool cjk = false, cyrillic = false, other = false;
  for (char16_t unit : units) {
    if (IsHighSurrogate(unit)) return SourceKind::kEmoji;
    cjk = cjk || (unit >= 0x3040 && unit <= 0x9FFF) || (unit >= 0xAC00 && unit <= 0xD7AF);
    cyrillic = cyrillic || (unit >= 0x0400 && unit <= 0x04FF);
    other = other ||
            (unit >= 0x0100 && unit < 0x0400 && unit != 0x0152 && unit != 0x0153 &&
             unit != 0x0160 && unit != 0x0161 && unit != 0x0178 && unit != 0x017D &&
             unit != 0x017E && unit != 0x0192 && unit != 0x02C6 && unit != 0x02DC) ||
            (unit >= 0x0590 && unit < 0x0E80);  // Hebrew, Arabic, Thai
  }
  return cjk        ? SourceKind::kCjk
         : cyrillic ? SourceKind::kCyrillic
         : other    ? SourceKind::kOtherScripts
                    : SourceKind::kWindows1252;
}

class MessageGeneratorMix : public ::testing::TestWithParam<jetwriter::SourceSizes> {};

// Of every hundred sources 2 Cyrillic, 1 CJK, 1 emoji, 1 other scripts; one in 200 with U+0000
// (2 in 1000 at the start, 3 in the middle); one subject in 200 cut inside a pair at 255 units.
TEST_P(MessageGeneratorMix, SourcesAndSubjectsBeyondTheCodePageComeAtTheirRates) {
  const uint32_t count = 6000;
  const MessageGenerator generator(5, count, GetParam());
  std::map<SourceKind, size_t> kinds;
  size_t nul_first = 0, nul_inside = 0, cut_subjects = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const GeneratedMessage m = generator.Generate(index);
    if (m.f_mimetext) {
      const std::u16string units = Utf16(*m.f_mimetext);
      const SourceKind kind = KindOf(units);
      ++kinds[kind];
      std::string bytes;
      EXPECT_EQ(jetwriter::ToWindows1252Exactly(*m.f_mimetext, &bytes),
                kind == SourceKind::kWindows1252)
          << "source of row " << index;
      const size_t nul = units.find(char16_t{0});
      nul_first += nul == 0;
      nul_inside += nul != std::u16string::npos && nul > 0;
    }
    if (m.f_subject) {
      const std::u16string units = Utf16(*m.f_subject);
      if (HasLoneSurrogate(units)) {
        ++cut_subjects;
        // Cut after the high half of the last character: nothing else is lone.
        EXPECT_EQ(units.size(), 255u) << "subject of row " << index;
        EXPECT_TRUE(IsHighSurrogate(units.back())) << "subject of row " << index;
        EXPECT_FALSE(HasLoneSurrogate(units.substr(0, 254))) << "subject of row " << index;
      }
    }
  }
  auto share = [&](size_t n) { return static_cast<double>(n) / count; };
  struct Rate {
    const char* what;
    size_t n;
    double low, high;  // loosely around the rate, so that only a change of the mix fails
  };
  for (const Rate& rate : {Rate{"Cyrillic sources", kinds[SourceKind::kCyrillic], 0.01, 0.03},
                           Rate{"CJK sources", kinds[SourceKind::kCjk], 0.004, 0.018},
                           Rate{"emoji sources", kinds[SourceKind::kEmoji], 0.004, 0.018},
                           Rate{"other scripts", kinds[SourceKind::kOtherScripts], 0.004, 0.018},
                           Rate{"U+0000 first", nul_first, 0.0005, 0.005},
                           Rate{"U+0000 inside", nul_inside, 0.001, 0.007},
                           Rate{"cut subjects", cut_subjects, 0.002, 0.01}}) {
    EXPECT_GT(share(rate.n), rate.low) << rate.what << ": " << rate.n;
    EXPECT_LT(share(rate.n), rate.high) << rate.what << ": " << rate.n;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageGeneratorMix,
                         ::testing::Values(jetwriter::SourceSizes::kMixed,
                                           jetwriter::SourceSizes::kSmall),
                         [](const ::testing::TestParamInfo<jetwriter::SourceSizes>& info) {
                           return std::string(
                               info.param == jetwriter::SourceSizes::kSmall ? "small" : "mixed");
                         });

// Everything a migration stores of a row: every column but f_id, NULL as empty text or 0, each
// in its stored form.
std::string StoredContent(const GeneratedMessage& m) {
  std::string content;
  for (const auto& [column, text] : Texts(m)) {
    const std::string value = std::string(column) == "f_mimetext"
                                  ? jetwriter::StoredSource(text->value_or(""))
                                  : jetwriter::StoredText(text->value_or(""));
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

TEST(MessageGenerator, SmallSourcesKeepAMillionMessagesBelowTwoGigabytes) {
  const uint32_t count = 1000000;
  const MessageGenerator generator(1, count, jetwriter::SourceSizes::kSmall);
  double total = 0;
  size_t shortest = ~size_t{0}, longest = 0;
  for (uint32_t index = 0; index < count; index += 97) {
    const size_t chars = generator.SourceLength(index);
    total += static_cast<double>(chars);
    shortest = std::min(shortest, chars);
    longest = std::max(longest, chars);
  }
  EXPECT_GE(shortest, 500u);
  EXPECT_LE(longest, 1000u);
  const uint32_t sampled = (count + 96) / 97;
  EXPECT_LT(total / sampled, 800.0);  // at most two bytes a character: 1.6 GB
}

}  // namespace
}  // namespace jetwriter_test
