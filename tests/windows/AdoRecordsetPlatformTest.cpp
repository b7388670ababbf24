// CAdoRecordset over recordsets of the system's own ADO: cursor moves and end
// tests, the record count, the reference rules of Attach, Get and Detach,
// closing on destruction, and field reads.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "db/AdoRecordset.h"
#include "tests/windows/PlatformRecordset.h"

namespace {

using platform_ado::CurrentId;
using platform_ado::MakeIdRecordset;
using platform_ado::ReferenceCount;
using platform_ado::State;

// The COM apartment spans the test body: recordsets and holders are locals there, so they are
// released before TearDown leaves the apartment. CoInitialize also succeeds with S_FALSE when the
// thread is already initialized, and that call needs its CoUninitialize too.
class AdoRecordsetPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(AdoRecordsetPlatformTest, WalksTheRowsInBothDirections) {
  _RecordsetPtr rows = MakeIdRecordset({7, 3, 9});
  CAdoRecordset holder;
  holder.Attach(rows);
  EXPECT_EQ(holder.GetRecordCount(), 3);

  std::vector<int32_t> seen;
  ASSERT_TRUE(holder.MoveFirst());
  // The size limit ends the loop should IsEOF never turn true; three rows are expected.
  while (!holder.IsEOF() && seen.size() < 10) {
    EXPECT_FALSE(holder.IsBOF());
    // The id is read through the test's own pointer. It refers to the same recordset as the
    // holder, so both share one cursor and the holder's moves show here.
    seen.push_back(CurrentId(rows));
    ASSERT_TRUE(holder.MoveNext());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 3, 9}));

  ASSERT_TRUE(holder.MoveLast());
  EXPECT_FALSE(holder.IsEOF());
  EXPECT_EQ(CurrentId(rows), 9);
  ASSERT_TRUE(holder.MovePrevious());
  EXPECT_EQ(CurrentId(rows), 3);
  ASSERT_TRUE(holder.MoveFirst());
  // Stepping back from the first row still succeeds; it puts the cursor before that row, which is
  // what IsBOF reports.
  ASSERT_TRUE(holder.MovePrevious());
  EXPECT_TRUE(holder.IsBOF());
}

TEST_F(AdoRecordsetPlatformTest, AnEmptyResultStandsAtBothEnds) {
  CAdoRecordset holder;
  // The temporary pointer is gone after this statement, so the holder's own reference is what
  // keeps the recordset alive for the checks.
  holder.Attach(MakeIdRecordset({}));
  EXPECT_EQ(holder.GetRecordCount(), 0);
  EXPECT_TRUE(holder.IsEOF());
  EXPECT_TRUE(holder.IsBOF());
}

TEST_F(AdoRecordsetPlatformTest, HoldsExactlyOneReferenceOfItsOwnAndNeverClosesOnRelease) {
  _RecordsetPtr first = MakeIdRecordset({1});
  _RecordsetPtr second = MakeIdRecordset({2});
  // Counts are compared with a measured baseline, so the test does not depend on how many
  // references a new recordset starts with.
  const ULONG firstAlone = ReferenceCount(first);
  const ULONG secondAlone = ReferenceCount(second);
  CAdoRecordset holder;

  holder.Attach(first);
  EXPECT_EQ(ReferenceCount(first), firstAlone + 1);
  holder.Attach(first);
  EXPECT_EQ(ReferenceCount(first), firstAlone + 1) << "attaching the held recordset again";
  {
    // Get hands out a pointer with a reference of its own: one for the holder and one for this
    // pointer make two above the baseline, until the block ends.
    _RecordsetPtr got = holder.Get();
    EXPECT_EQ(got.GetInterfacePtr(), first.GetInterfacePtr());
    EXPECT_EQ(ReferenceCount(first), firstAlone + 2);
  }

  holder.Attach(second);
  EXPECT_EQ(ReferenceCount(first), firstAlone);
  EXPECT_EQ(State(first), adStateOpen) << "replacement must not close";
  EXPECT_EQ(ReferenceCount(second), secondAlone + 1);

  holder.Detach();
  EXPECT_EQ(ReferenceCount(second), secondAlone);
  EXPECT_EQ(State(second), adStateOpen) << "Detach must not close";
  EXPECT_EQ(holder.Get().GetInterfacePtr(), nullptr);
  // Detaching an empty holder must be harmless.
  holder.Detach();

  holder.Attach(second);
  // Attaching null empties the holder just as Detach does: the reference goes and the recordset
  // stays open.
  holder.Attach(nullptr);
  EXPECT_EQ(ReferenceCount(second), secondAlone);
  EXPECT_EQ(State(second), adStateOpen);
}

TEST_F(AdoRecordsetPlatformTest, HandedOverWithGetAttachDetachTheRecordsetStaysOpen) {
  _RecordsetPtr rows = MakeIdRecordset({5, 6});
  const ULONG alone = ReferenceCount(rows);
  // Held by pointer so that the giver can be destroyed in the middle of the test, while the taker
  // lives on.
  auto giver = std::make_unique<CAdoRecordset>();
  giver->Attach(rows);
  CAdoRecordset taker;
  taker.Attach(giver->Get());
  // Detach has to come before the giver is destroyed. Destruction closes the recordset it still
  // holds, and the taker shares that same object, so it would be left with a closed one.
  giver->Detach();
  giver.reset();

  EXPECT_EQ(State(rows), adStateOpen);
  EXPECT_EQ(ReferenceCount(rows), alone + 1);
  ASSERT_TRUE(taker.MoveLast());
  EXPECT_EQ(CurrentId(rows), 6);
}

// Destruction differs from Detach and from replacement, which only release. Here the recordset
// ends up closed although the test still holds a reference to it, and the count returns to the
// baseline.
TEST_F(AdoRecordsetPlatformTest, DestructionClosesAndReleasesWhateverElseHoldsIt) {
  _RecordsetPtr rows = MakeIdRecordset({1, 2});
  const ULONG alone = ReferenceCount(rows);
  {
    CAdoRecordset holder;
    holder.Attach(rows);
  }
  EXPECT_EQ(State(rows), adStateClosed);
  EXPECT_EQ(ReferenceCount(rows), alone);

  // A recordset that is closed already is only released.
  {
    CAdoRecordset holder;
    holder.Attach(rows);
  }
  EXPECT_EQ(State(rows), adStateClosed);
  EXPECT_EQ(ReferenceCount(rows), alone);
}

// Field values come through the Fields collection of the system's ADO: the
// holder yields the value by name, by position and as a bound column (read
// through the Field object it found on the first row), on each row,
// replacing what the caller's VARIANT held.
TEST_F(AdoRecordsetPlatformTest, GetFieldValueReadsTheCurrentRowThroughTheSystemsAdo) {
  _RecordsetPtr rows = MakeIdRecordset({42, -7});
  const ULONG alone = ReferenceCount(rows);
  CAdoRecordset holder;
  holder.Attach(rows);
  const char* const names[] = {"f_id"};
  // Bound once, before the loop, so the bound read on the second row must yield -7 and not the 42
  // that was current at binding.
  ASSERT_TRUE(holder.BindFields(names, 1));

  enum class Way { kByName, kByPosition, kBound };
  // The expected values are in row order, and the cursor moves on only after all three ways have
  // read the same row.
  for (const int32_t expected : {42, -7}) {
    for (const Way way : {Way::kByName, Way::kByPosition, Way::kBound}) {
      SCOPED_TRACE(way == Way::kByName ? "by name" : way == Way::kBound ? "bound" : "by position");
      VARIANT value;
      VariantInit(&value);
      V_VT(&value) = VT_BSTR;
      // Starting from a string means that finding VT_I4 afterwards proves both type and value were
      // replaced.
      V_BSTR(&value) = SysAllocString(L"before");
      const bool read = way == Way::kByName       ? holder.GetFieldValue(&value, "f_id")
                        : way == Way::kByPosition ? holder.GetFieldValue(&value, 0)
                                                  : holder.GetBoundFieldValue(&value, 0);
      ASSERT_TRUE(read);
      ASSERT_EQ(V_VT(&value), VT_I4);
      EXPECT_EQ(V_I4(&value), expected);
      VariantClear(&value);
    }
    ASSERT_TRUE(holder.MoveNext());
  }
  // The loop left the cursor past the last row. Back on a valid row, the failed read below can be
  // put down to the unknown name alone.
  ASSERT_TRUE(holder.MoveFirst());

  VARIANT untouched;
  VariantInit(&untouched);
  V_VT(&untouched) = VT_I4;
  V_I4(&untouched) = 17;
  // A failed read must leave the caller's VARIANT as it was, in type and value.
  EXPECT_FALSE(holder.GetFieldValue(&untouched, "no_such_column"));
  EXPECT_EQ(V_VT(&untouched), VT_I4);
  EXPECT_EQ(V_I4(&untouched), 17);

  // The Field objects the holder kept go with its reference.
  holder.Detach();
  EXPECT_EQ(ReferenceCount(rows), alone);
}

}  // namespace
