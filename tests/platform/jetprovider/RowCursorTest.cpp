// The cursor of the provider's recordsets.
#include <gtest/gtest.h>

#include <vector>

#include "platform/jetprovider/Cursor.h"

namespace {

using jetprovider::RowCursor;

// Plays scripted moves against a RowCursor and compares, after each one, the move's result, the
// position and has_row with what the script states. Where folds bof, eof and row into one number,
// so a step needs just one expected position. The steps of a case share one cursor, so each
// expectation builds on the moves before it and their order matters.
constexpr int kBof = -1;
// Must lie above the row numbers in use: with 3 rows they run from 0 to 2, while a row 1000 would
// read as EOF.
constexpr int kEof = 1000;

// Where the cursor stands: kBof, kEof or a row. Over no rows, kBof stands
// for "BOF and EOF at once".
int Where(const RowCursor& cursor) {
  if (cursor.bof() && cursor.eof()) return kBof;
  if (cursor.bof()) return kBof;
  if (cursor.eof()) return kEof;
  return static_cast<int>(cursor.row());
}

struct Step {
  char move;  // F irst, L ast, N ext, P revious
  // True also for a move that leaves the rows: over one row, P from row 0 succeeds and gives kBof,
  // and only the next P fails.
  bool succeeds;
  int where;  // afterwards
};

struct CursorCase {
  size_t rows;
  int start;
  std::vector<Step> steps;
};

class CursorMoves : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorMoves, AsAdoDoes) {
  RowCursor cursor(GetParam().rows);
  ASSERT_EQ(Where(cursor), GetParam().start);
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    bool moved = false;
    switch (step.move) {
      case 'F':
        moved = cursor.MoveFirst();
        break;
      case 'L':
        moved = cursor.MoveLast();
        break;
      case 'N':
        moved = cursor.MoveNext();
        break;
      // Stands for P; a letter other than F, L or N also ends up here.
      default:
        moved = cursor.MovePrevious();
        break;
    }
    EXPECT_EQ(moved, step.succeeds) << "step " << i << " " << step.move;
    EXPECT_EQ(Where(cursor), step.where) << "step " << i << " " << step.move;
    EXPECT_EQ(cursor.has_row(), step.where != kBof && step.where != kEof) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorMoves,
    ::testing::Values(
        // No rows: BOF and EOF at once, and no move is possible.
        CursorCase{
            0,
            kBof,
            {{'F', false, kBof}, {'L', false, kBof}, {'N', false, kBof}, {'P', false, kBof}}},
        CursorCase{1,
                   0,
                   {{'P', true, kBof},
                    {'P', false, kBof},
                    {'N', true, 0},
                    {'N', true, kEof},
                    {'N', false, kEof},
                    {'P', true, 0},
                    {'L', true, 0}}},
        CursorCase{3,
                   0,
                   {{'N', true, 1},
                    {'N', true, 2},
                    {'N', true, kEof},
                    {'N', false, kEof},
                    {'P', true, 2},
                    {'F', true, 0},
                    {'P', true, kBof},
                    {'P', false, kBof},
                    {'N', true, 0},
                    {'L', true, 2},
                    {'N', true, kEof},
                    {'F', true, 0}}}));

// Where gives kBof both before the first row and over no rows, so the two flags are checked one by
// one here.
TEST(CursorMoves, OverNoRowsIsAtBothEnds) {
  RowCursor cursor(0);
  EXPECT_TRUE(cursor.bof());
  EXPECT_TRUE(cursor.eof());
}

}  // namespace
