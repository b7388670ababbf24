#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "migration/UidlSet.h"

namespace {

// A set checked against every UIDL ever inserted: the ones it should hold
// must be found at their index, the others must not.
void ExpectHolds(const CUidlSet& set, const std::vector<std::string>& held,
                 const std::vector<std::string>& everInserted) {
  ASSERT_EQ(set.Size(), held.size());
  for (size_t index = 0; index < held.size(); ++index) {
    ASSERT_EQ(set.At(static_cast<uint32_t>(index)), held[index]);
  }
  const std::set<std::string> heldSet(held.begin(), held.end());
  for (const std::string& uidl : everInserted) {
    ASSERT_EQ(set.Contains(uidl), heldSet.count(uidl) != 0) << "UIDL " << uidl;
  }
}

// UIDLs as stores have them, and odd ones: the empty UIDL, one with a NUL
// byte, prefixes of each other, and enough of them to grow the table often.
std::vector<std::string> SampleUidls(size_t count) {
  std::vector<std::string> uidls = {"", std::string("a\0b", 3), "a", "ab", "abc"};
  std::mt19937 random(11);
  while (uidls.size() < count) {
    std::string uidl = "UID" + std::to_string(random() % (count * 4));
    if (random() % 8 == 0) uidl += std::string(200, 'x');
    uidls.push_back(uidl);
  }
  return uidls;
}

// Inserting repeats gives back the first index; truncating takes back the
// newest UIDLs, whatever collisions and growth came before, and the set can
// be filled again after.
TEST(UidlSetTest, InsertsOnceAndTakesBackTheNewest) {
  const std::vector<std::string> sample = SampleUidls(5000);
  CUidlSet set;
  std::vector<std::string> held;
  std::set<std::string> heldSet;
  for (const std::string& uidl : sample) {
    bool inserted = false;
    const uint32_t index = set.Insert(uidl, &inserted);
    ASSERT_EQ(inserted, heldSet.count(uidl) == 0);
    if (inserted) {
      ASSERT_EQ(index, held.size());
      held.push_back(uidl);
      heldSet.insert(uidl);
    } else {
      ASSERT_EQ(set.At(index), uidl);
    }
  }
  ExpectHolds(set, held, sample);

  for (const size_t keep : {held.size(), held.size() - 1, held.size() / 2, size_t{3}, size_t{0}}) {
    set.Truncate(keep);
    held.resize(keep);
    ExpectHolds(set, held, sample);
  }
  for (const std::string& uidl : sample) {
    bool inserted = false;
    set.Insert(uidl, &inserted);
    if (inserted) held.push_back(uidl);
  }
  ExpectHolds(set, held, sample);
  set.Clear();
  held.clear();
  ExpectHolds(set, held, sample);
}

// Looked up many at once, each UIDL asked for gets Contains' answer, once and
// in order, whether fewer or more are asked than the pass looks ahead, and
// from an empty set.
TEST(UidlSetTest, ContainsEachAnswersAsContainsInOrder) {
  const std::vector<std::string> sample = SampleUidls(3000);
  CUidlSet set;
  for (size_t n = 0; n < sample.size(); n += 3) set.Insert(sample[n]);
  CUidlSet empty;
  for (const CUidlSet* asked : {&set, &empty}) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{9}, sample.size()}) {
      for (const size_t skip : {size_t{1}, size_t{2}, size_t{5}}) {
        std::vector<size_t> answered;
        asked->ContainsEach(
            count, [&](size_t n) { return n % skip == 0; },
            [&](size_t n) { return std::string_view(sample[n]); },
            [&](size_t n, bool contained) {
              answered.push_back(n);
              EXPECT_EQ(contained, asked->Contains(sample[n])) << "UIDL " << sample[n];
            });
        std::vector<size_t> expected;
        for (size_t n = 0; n < count; n += skip) expected.push_back(n);
        EXPECT_EQ(answered, expected) << count << " every " << skip;
      }
    }
  }
}

// Inserted a few behind, each UIDL gets the index and newness a plain Insert
// gives it, in the order given, however many are given; the set is then the
// same, the UIDLs copied as they were given.
TEST(UidlSetTest, TheInserterInsertsAsInsertInOrder) {
  const std::vector<std::string> sample = SampleUidls(3000);
  for (const size_t count : {size_t{0}, size_t{1}, size_t{8}, size_t{9}, sample.size()}) {
    CUidlSet expected;
    CUidlSet set;
    std::vector<size_t> given;
    const auto done = [&](uint32_t index, bool inserted, size_t n) {
      given.push_back(n);
      bool expectedInserted = false;
      EXPECT_EQ(index, expected.Insert(sample[n], &expectedInserted)) << "UIDL " << sample[n];
      EXPECT_EQ(inserted, expectedInserted) << "UIDL " << sample[n];
    };
    CUidlInserter<size_t, decltype(done)> inserter(set, done);
    for (size_t n = 0; n < count; ++n) {
      std::string passing = sample[n];
      inserter.Add(passing, n);
      passing.assign(passing.size(), '#');  // changed once given
    }
    inserter.Flush();
    ASSERT_EQ(given.size(), count);
    for (size_t n = 0; n < count; ++n) EXPECT_EQ(given[n], n);
    ASSERT_EQ(set.Size(), expected.Size());
    for (uint32_t index = 0; index < set.Size(); ++index)
      EXPECT_EQ(set.At(index), expected.At(index));
  }
}

}  // namespace
