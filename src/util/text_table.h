#pragma once

#include <string>
#include <vector>

namespace util {

// Rows of cells printed in aligned columns for a terminal: two spaces
// between columns, text cells padded on the right, number cells on the left,
// no space at the end of a line. Widths count bytes, so every column but the
// last must hold ASCII; the last may hold any text.
class TextTable {
 public:
  enum class Align { kLeft, kRight };

  explicit TextTable(std::vector<Align> columns) : columns_(std::move(columns)) {}

  // A row of one cell per column.
  void AddRow(std::vector<std::string> cells);
  // A line of its own under the last row, printed as it is but for spaces
  // at its end.
  void AddNote(std::string line);

  // Every row and note, each ending in a newline.
  std::string Text() const;

 private:
  struct Line {
    std::vector<std::string> cells;  // empty for a note
    std::string note;
  };
  std::vector<Align> columns_;
  std::vector<Line> lines_;
};

}  // namespace util
