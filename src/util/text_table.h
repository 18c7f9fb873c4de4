#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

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

  // Every row and note, each ending in a newline, handed to `write` a few
  // lines at a time; the first error of `write` ends it and is returned.
  Error Write(const std::function<Error(std::string_view)>& write) const;
  // The same text as one string.
  std::string Text() const;

 private:
  struct Line {
    std::vector<std::string> cells;  // empty for a note
    std::string note;
  };
  void AppendLine(std::string& text, const Line& line, const std::vector<size_t>& widths) const;
  std::vector<Align> columns_;
  std::vector<Line> lines_;
};

}  // namespace util
