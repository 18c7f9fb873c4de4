/*
 * Checks a table both as one string and as written piece by piece to a callback. The exact layout
 * is held to a small table; the writing tests use one large enough to need several pieces, and
 * take Text() as the reference for what the pieces must add up to.
 */
#include "util/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace util {
namespace {

using Align = TextTable::Align;

TEST(TextTable, AlignsColumnsAndTrimsLineEnds) {
  TextTable table({Align::kRight, Align::kLeft, Align::kLeft});
  table.AddRow({"size", "state", "name"});
  table.AddRow({"12 GiB", "", "Rocky-9.5-x86_64-dvd"});
  table.AddNote("    labels: isoferry   ");
  table.AddRow({"1 B", "seeding"});
  // Widths come from the widest cell, 6 for "12 GiB" and 7 for "seeding", with two spaces between
  // columns. The note widens no column and keeps its indent, and the short row ends at its last
  // cell.
  EXPECT_EQ(table.Text(),
            "  size  state    name\n"
            "12 GiB           Rocky-9.5-x86_64-dvd\n"
            "    labels: isoferry\n"
            "   1 B  seeding\n");
}

// A table of many long rows, as a daemon of long names gives.
TextTable LongTable() {
  TextTable table({Align::kRight, Align::kLeft});
  for (int row = 0; row < 64; ++row)
    table.AddRow({std::to_string(row), std::string(4096, 'a' + row % 26)});
  return table;
}

TEST(TextTable, WritesItsTextInWholeLinesAFewAtATime) {
  const TextTable table = LongTable();
  std::vector<std::string> pieces;
  const Error written = table.Write([&](std::string_view piece) {
    // Copied, since a string_view does not own its characters.
    pieces.emplace_back(piece);
    return Error::Ok();
  });
  EXPECT_FALSE(written) << written.message();
  std::string joined;
  for (const std::string& piece : pieces) {
    // A piece as long as the whole text would mean the table went out in one write.
    EXPECT_LT(piece.size(), table.Text().size());
    EXPECT_EQ(piece.back(), '\n');
    joined += piece;
  }
  EXPECT_EQ(joined, table.Text());
}

TEST(TextTable, StopsAtTheFirstFailedWrite) {
  int writes = 0;
  const Error written = LongTable().Write([&](std::string_view) {
    ++writes;
    return Error::Of("writing standard output: No space left on device");
  });
  EXPECT_EQ(written.message(), "writing standard output: No space left on device");
  // The table takes several writes when they succeed, so a count of 1 shows that the error ended
  // the loop.
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace util
