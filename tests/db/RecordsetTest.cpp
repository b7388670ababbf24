// CAdoRecordset over a fake ADO recordset: who holds which reference, who
// closes, and how values and failures come through.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "db/AdoRecordset.h"
#include "tests/db/FakeAdo.h"

namespace {

// The ids are out of order and the middle text is NULL, so a value read shows which row it came
// from. Tests create the rows before the holder, because the holder's destructor still calls into
// them.
std::unique_ptr<FakeRecordset> ThreeIds() {
  return std::make_unique<FakeRecordset>(
      std::vector<std::string>{"f_id", "f_uidl"},
      std::vector<std::vector<FakeValue>>{{FakeValue::Int(7), FakeValue::Text(u"a")},
                                          {FakeValue::Int(3), FakeValue::Null()},
                                          {FakeValue::Int(9), FakeValue::Text(u"c")}});
}

TEST(AdoRecordsetTest, EmptyHolderAnswersFailureWithoutTouchingTheValue) {
  CAdoRecordset empty;
  EXPECT_FALSE(empty.MoveFirst());
  EXPECT_FALSE(empty.MoveLast());
  EXPECT_FALSE(empty.MoveNext());
  EXPECT_FALSE(empty.MovePrevious());
  EXPECT_FALSE(empty.IsBOF());
  EXPECT_FALSE(empty.IsEOF());
  // An empty holder answers 0, unlike the -1 that an attached recordset may report for an unknown
  // count.
  EXPECT_EQ(empty.GetRecordCount(), 0);
  EXPECT_FALSE(empty.Get());
  empty.Detach();

  VARIANT value;
  VariantInit(&value);
  // A recognizable value is stored first, so the checks below would notice a failed fetch that
  // cleared or overwrote it.
  V_VT(&value) = VT_I4;
  V_I4(&value) = 42;
  EXPECT_FALSE(empty.GetFieldValue(&value, "f_id"));
  EXPECT_FALSE(empty.GetFieldValue(&value, 0));
  EXPECT_EQ(V_VT(&value), VT_I4);
  EXPECT_EQ(V_I4(&value), 42);
  EXPECT_EQ(empty.LastResult(), E_POINTER);
}

TEST(AdoRecordsetTest, AttachTakesOneReferenceAndNeverCloses) {
  auto first = ThreeIds();
  auto second = ThreeIds();
  {
    CAdoRecordset holder;
    holder.Attach(first.get());
    EXPECT_EQ(first->refs, 1);
    // Attaching the same recordset again must leave the count at 1: an extra AddRef would show 2,
    // a lost reference 0.
    holder.Attach(first.get());  // the one already held
    EXPECT_EQ(first->refs, 1);
    holder.Attach(second.get());
    EXPECT_EQ(first->refs, 0);
    EXPECT_EQ(first->closeCalls, 0);
    EXPECT_EQ(second->refs, 1);
    holder.Attach(nullptr);
    EXPECT_EQ(second->refs, 0);
    EXPECT_EQ(second->closeCalls, 0);
    EXPECT_FALSE(holder.Get());
  }
  // Attach(nullptr) had already emptied the holder, so its destructor found nothing to close.
  EXPECT_EQ(second->closeCalls, 0);
}

// The receiver attaches before the giver detaches, so the count goes from 1 to 2 and back to 1
// without reaching 0. Detach is essential: a giver destroyed while still holding the recordset
// would close it for the receiver too.
TEST(AdoRecordsetTest, HandOverKeepsTheRecordsetOpenForTheReceiver) {
  auto rows = ThreeIds();
  CAdoRecordset receiver;
  {
    CAdoRecordset giver;
    giver.Attach(rows.get());
    receiver.Attach(giver.Get());
    EXPECT_EQ(rows->refs, 2);
    giver.Detach();
    EXPECT_EQ(rows->refs, 1);
  }
  EXPECT_EQ(rows->closeCalls, 0);
  // The cursor belongs to the shared recordset, so one step from the first row reaches the second,
  // whose id is 3.
  EXPECT_TRUE(receiver.MoveNext());
  VARIANT value;
  VariantInit(&value);
  ASSERT_TRUE(receiver.GetFieldValue(&value, 0));
  EXPECT_EQ(V_I4(&value), 3);
}

// Destruction differs from Attach and Detach: it closes the recordset even though another pointer
// still refers to it. `kept` is declared after `rows`, so it releases its reference before the
// double is destroyed.
TEST(AdoRecordsetTest, DestructionClosesAnOpenRecordsetEvenWhenSharedAndReleasesIt) {
  auto rows = ThreeIds();
  _RecordsetPtr kept;
  {
    CAdoRecordset holder;
    holder.Attach(rows.get());
    kept = holder.Get();
  }
  EXPECT_EQ(rows->closeCalls, 1);
  EXPECT_EQ(rows->refs, 1);  // only `kept` is left
}

struct DestructionCase {
  const char* name;
  LONG state;
  HRESULT stateResult;
  HRESULT closeResult;
  // Counts attempts, so a Close that fails still counts as 1.
  int expectedCloseCalls;
  // Lets GoogleTest print a failing case by name instead of as raw bytes.
  friend void PrintTo(const DestructionCase& c, std::ostream* os) { *os << c.name; }
};

class AdoRecordsetDestructionTest : public ::testing::TestWithParam<DestructionCase> {};

TEST_P(AdoRecordsetDestructionTest, ReleasesTheReferenceWhateverTheCloseDoes) {
  const DestructionCase& c = GetParam();
  auto rows = ThreeIds();
  rows->state = c.state;
  rows->stateResult = c.stateResult;
  rows->closeResult = c.closeResult;
  {
    CAdoRecordset holder;
    holder.Attach(rows.get());
  }
  EXPECT_EQ(rows->closeCalls, c.expectedCloseCalls);
  EXPECT_EQ(rows->refs, 0);
}

// Fetching combines two state bits, so a holder that tested for equality with adStateOpen would
// miss it. When the state cannot be read, no close is attempted; when the close itself fails, the
// reference must still go.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdoRecordsetDestructionTest,
    ::testing::Values(DestructionCase{"AlreadyClosed", adStateClosed, S_OK, S_OK, 0},
                      DestructionCase{"Fetching", adStateOpen | adStateFetching, S_OK, S_OK, 1},
                      DestructionCase{"StateFails", adStateOpen, E_FAIL, S_OK, 0},
                      DestructionCase{"CloseFails", adStateOpen, S_OK, E_FAIL, 1}),
    [](const ::testing::TestParamInfo<DestructionCase>& info) { return info.param.name; });

// With three rows the cursor goes 0, -1, refused, 2, 3, refused, 0. Stepping onto either end
// succeeds; only the step beyond it fails.
TEST(AdoRecordsetTest, CursorAnswersFollowTheRecordset) {
  auto rows = ThreeIds();
  rows->recordCount = -1;
  CAdoRecordset holder;
  holder.Attach(rows.get());
  EXPECT_EQ(holder.GetRecordCount(), -1);  // passed through unchanged
  EXPECT_FALSE(holder.IsBOF());
  EXPECT_TRUE(holder.MovePrevious());
  EXPECT_TRUE(holder.IsBOF());
  EXPECT_FALSE(holder.MovePrevious());  // beyond BOF: the platform refuses
  EXPECT_TRUE(holder.MoveLast());
  EXPECT_TRUE(holder.MoveNext());
  EXPECT_TRUE(holder.IsEOF());
  EXPECT_FALSE(holder.MoveNext());  // beyond EOF: the platform refuses
  EXPECT_TRUE(holder.MoveFirst());
  EXPECT_FALSE(holder.IsEOF());

  // A failed EOF query answers false, so a false result alone does not prove that there is a
  // current row.
  rows->eofResult = E_FAIL;
  EXPECT_FALSE(holder.IsEOF());
}

TEST(AdoRecordsetTest, FieldValuesArriveWithTheirOwnType) {
  auto rows = ThreeIds();
  CAdoRecordset holder;
  holder.Attach(rows.get());
  VARIANT value;
  VariantInit(&value);

  ASSERT_TRUE(holder.GetFieldValue(&value, "f_uidl"));
  ASSERT_EQ(V_VT(&value), VT_BSTR);
  EXPECT_EQ(std::u16string(V_BSTR(&value)), u"a");

  // The BSTR held so far is freed when the next value is stored (the
  // sanitizer build reports it otherwise).
  ASSERT_TRUE(holder.GetFieldValue(&value, 0));
  EXPECT_EQ(V_VT(&value), VT_I4);
  EXPECT_EQ(V_I4(&value), 7);

  ASSERT_TRUE(holder.MoveNext());
  ASSERT_TRUE(holder.GetFieldValue(&value, "f_uidl"));
  EXPECT_EQ(V_VT(&value), VT_NULL);

  // A column name reaches the recordset as a VT_BSTR index and a position as VT_I4, in the order
  // of the three fetches above.
  EXPECT_EQ(rows->collectedIndexTypes, (std::vector<VARTYPE>{VT_BSTR, VT_I4, VT_BSTR}));
  VariantClear(&value);
}

TEST(AdoRecordsetTest, RefusedFetchLeavesTheValueUntouched) {
  auto rows = ThreeIds();
  CAdoRecordset holder;
  holder.Attach(rows.get());
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = 42;

  EXPECT_EQ(holder.LastResult(), S_OK);
  EXPECT_FALSE(holder.GetFieldValue(&value, "no_such_column"));
  EXPECT_EQ(holder.LastResult(), AdoErrorResult(adErrItemNotFound));  // why it failed
  // Position 5 is past the two columns, and is refused like an unknown name.
  EXPECT_FALSE(holder.GetFieldValue(&value, 5));
  ASSERT_TRUE(holder.MoveLast());
  ASSERT_TRUE(holder.MoveNext());
  // The two successful moves did not reset the result, so LastResult explains a call only when
  // that call has failed.
  EXPECT_EQ(holder.LastResult(), AdoErrorResult(adErrItemNotFound));  // kept by a success
  EXPECT_FALSE(holder.GetFieldValue(&value, "f_id"));                 // no current row
  EXPECT_EQ(holder.LastResult(), AdoErrorResult(adErrNoCurrentRecord));
  EXPECT_FALSE(holder.MoveNext());
  EXPECT_EQ(holder.LastResult(), AdoErrorResult(adErrNoCurrentRecord));
  EXPECT_EQ(V_VT(&value), VT_I4);
  EXPECT_EQ(V_I4(&value), 42);
  EXPECT_EQ(holder.GetFieldValue(nullptr, 0), false);
  EXPECT_EQ(holder.LastResult(), E_POINTER);
}

// A bound column is looked up by name once for the statement, then read
// through the Field found, row after row; a position likewise.
TEST(AdoRecordsetTest, BoundColumnsAreLookedUpOnce) {
  auto rows = ThreeIds();
  CAdoRecordset holder;
  holder.Attach(rows.get());
  const char* const names[] = {"f_uidl", "f_id"};
  // Binding order is separate from column order: bound index 0 is f_uidl and 1 is f_id, the
  // reverse of their positions in the recordset.
  ASSERT_TRUE(holder.BindFields(names, 2));
  VARIANT value;
  VariantInit(&value);
  std::vector<int32_t> ids;
  for (int row = 0; row < 3; ++row) {
    ASSERT_TRUE(holder.GetBoundFieldValue(&value, 1));
    ASSERT_EQ(V_VT(&value), VT_I4);
    ids.push_back(V_I4(&value));
    ASSERT_TRUE(holder.GetBoundFieldValue(&value, 0));
    // Here 1 is a position in the recordset, f_uidl, not an index into the bound names.
    ASSERT_TRUE(holder.GetFieldValue(&value, 1));
    ASSERT_TRUE(holder.MoveNext());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{7, 3, 9}));
  // Nine reads over three rows need three lookups: one for each bound name and one for the
  // position.
  EXPECT_EQ(rows->itemLookups, 3);
  // Each read went to the row by the name bound, or the position.
  EXPECT_EQ(rows->collectedNames.size(), 6u);

  // MoveFirst may run the statement again: the columns are looked up anew.
  ASSERT_TRUE(holder.MoveFirst());
  ASSERT_TRUE(holder.GetBoundFieldValue(&value, 1));
  EXPECT_EQ(V_I4(&value), 7);
  // Only f_id has been read since MoveFirst, so only its lookup is repeated: 3 becomes 4.
  EXPECT_EQ(rows->itemLookups, 4);
  VariantClear(&value);
}

TEST(AdoRecordsetTest, BoundColumnFailuresAreThoseOfTheName) {
  auto rows = ThreeIds();
  CAdoRecordset holder;
  holder.Attach(rows.get());
  const char* const names[] = {"no_such_column", "f_id"};
  // Binding succeeds even with an unknown name; the failure appears when that column is read, and
  // f_id stays usable.
  ASSERT_TRUE(holder.BindFields(names, 2));
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = 42;
  EXPECT_FALSE(holder.GetBoundFieldValue(&value, 0));
  EXPECT_EQ(holder.LastResult(), AdoErrorResult(adErrItemNotFound));
  // Two names are bound, so the valid indexes are 0 and 1. Index 2 gives E_INVALIDARG, not a
  // provider error.
  EXPECT_FALSE(holder.GetBoundFieldValue(&value, 2));
  EXPECT_EQ(holder.LastResult(), E_INVALIDARG);
  ASSERT_TRUE(holder.MoveLast());
  ASSERT_TRUE(holder.MoveNext());
  EXPECT_FALSE(holder.GetBoundFieldValue(&value, 1));  // no current row
  EXPECT_EQ(holder.LastResult(), AdoErrorResult(adErrNoCurrentRecord));
  EXPECT_FALSE(holder.GetBoundFieldValue(nullptr, 1));
  EXPECT_EQ(holder.LastResult(), E_POINTER);
  EXPECT_EQ(V_VT(&value), VT_I4);
  EXPECT_EQ(V_I4(&value), 42);

  CAdoRecordset empty;
  // Names can be bound before a recordset is attached; reading is what fails, with E_POINTER.
  EXPECT_TRUE(empty.BindFields(names, 2));
  EXPECT_FALSE(empty.GetBoundFieldValue(&value, 1));
  EXPECT_EQ(empty.LastResult(), E_POINTER);
}

// The Field objects the holder keeps hold the recordset: Detach and the
// destructor let go of them with the holder's own reference.
TEST(AdoRecordsetTest, KeptFieldsGoWithTheHoldersReference) {
  auto rows = ThreeIds();
  const char* const names[] = {"f_id"};
  VARIANT value;
  VariantInit(&value);
  {
    CAdoRecordset holder;
    holder.Attach(rows.get());
    ASSERT_TRUE(holder.BindFields(names, 1));
    ASSERT_TRUE(holder.GetBoundFieldValue(&value, 0));
    ASSERT_TRUE(holder.GetFieldValue(&value, 1));
    // Each kept Field holds its own reference on the recordset, on top of the holder's. The exact
    // total is left open, since it also depends on whether the holder keeps the Fields collection.
    EXPECT_GT(rows->refs, 1);
    holder.Detach();
    EXPECT_EQ(rows->refs, 0);
    EXPECT_FALSE(holder.GetBoundFieldValue(&value, 0));

    holder.Attach(rows.get());
    // The bound names outlive Detach, so reading works after attaching again without another
    // BindFields. The Field found here is the one the destructor must let go of.
    ASSERT_TRUE(holder.GetBoundFieldValue(&value, 0));
  }
  // The single close comes from the destructor; the earlier Detach released its references without
  // closing.
  EXPECT_EQ(rows->closeCalls, 1);
  EXPECT_EQ(rows->refs, 0);
  VariantClear(&value);
}

TEST(AdoRecordsetTest, ColumnNameIsConvertedFromTheAnsiCodePage) {
  auto rows = ThreeIds();
  CAdoRecordset holder;
  holder.Attach(rows.get());
  VARIANT value;
  VariantInit(&value);
  // The result is ignored because the double refuses this name; what matters is that a null name
  // arrives as an empty one.
  holder.GetFieldValue(&value, static_cast<const char*>(nullptr));
#if MAILMIGRATE_ANSI_CODEPAGE == 1252
  // In Windows-1252 byte 0xE4 is U+00E4, but 0x80 is the euro sign, U+20AC. The second byte tells
  // a code page conversion from plain widening, which would give U+0080.
  holder.GetFieldValue(&value, "f_\xE4\x80");
  ASSERT_EQ(rows->collectedNames.size(), 2u);
  EXPECT_EQ(rows->collectedNames[1], u"f_\u00E4\u20AC");
#endif
  // Outside the #if because an empty name does not depend on the code page.
  EXPECT_EQ(rows->collectedNames[0], u"");
}

}  // namespace
