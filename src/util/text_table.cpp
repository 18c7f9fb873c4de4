/*
 * Keeps rows and notes in the order they were added and builds the text only on request, since a
 * column's width is not known until every row has been seen.
 */
#include "util/text_table.h"

#include <algorithm>

namespace util {

void TextTable::AddRow(std::vector<std::string> cells) {
  // Text indexes widths and columns_ by cell number, so no row may hold more cells than there are
  // columns.
  cells.resize(columns_.size());
  lines_.push_back(Line{std::move(cells), ""});
}

void TextTable::AddNote(std::string line) { lines_.push_back(Line{{}, std::move(line)}); }

std::string TextTable::Text() const {
  std::vector<size_t> widths(columns_.size(), 0);
  for (const Line& line : lines_)
    for (size_t i = 0; i < line.cells.size(); ++i)
      widths[i] = std::max(widths[i], line.cells[i].size());
  std::string text;
  for (const Line& line : lines_) {
    if (line.cells.empty()) {
      // For a note of spaces alone, npos + 1 wraps to 0 and leaves an empty line.
      text += line.note.substr(0, line.note.find_last_not_of(' ') + 1) + "\n";
      continue;
    }
    std::string row;
    for (size_t i = 0; i < line.cells.size(); ++i) {
      const std::string& cell = line.cells[i];
      const std::string padding(widths[i] - cell.size(), ' ');
      if (i > 0) row += "  ";
      const bool last = i + 1 == line.cells.size();
      if (columns_[i] == Align::kRight)
        row += padding + cell;
      else
        row += last ? cell : cell + padding;
    }
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  return text;
}

}  // namespace util
