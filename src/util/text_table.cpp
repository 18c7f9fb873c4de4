#include "util/text_table.h"

#include <algorithm>

namespace util {
namespace {

// The text goes out in pieces of about a pipe's buffer: no string holds a
// whole table of long names, and a table of many short rows is not a write
// per row.
constexpr size_t kPieceBytes = 64 * 1024;

// Ends the line begun at `line_start`: no space at its end, a newline.
void EndLine(std::string& text, size_t line_start) {
  const size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos || last < line_start ? line_start : last + 1);
  text += '\n';
}

}  // namespace

void TextTable::AddRow(std::vector<std::string> cells) {
  // Text indexes widths and columns_ by cell number, so no row may hold more cells than there are
  // columns.
  cells.resize(columns_.size());
  lines_.push_back(Line{std::move(cells), ""});
}

void TextTable::AddNote(std::string line) { lines_.push_back(Line{{}, std::move(line)}); }

void TextTable::AppendLine(std::string& text, const Line& line,
                           const std::vector<size_t>& widths) const {
  const size_t line_start = text.size();
  if (line.cells.empty()) text += line.note;
  for (size_t i = 0; i < line.cells.size(); ++i) {
    const std::string& cell = line.cells[i];
    const size_t padding = widths[i] - cell.size();
    const bool last = i + 1 == line.cells.size();
    if (i > 0) text += "  ";
    if (columns_[i] == Align::kRight) text.append(padding, ' ');
    text += cell;
    if (columns_[i] == Align::kLeft && !last) text.append(padding, ' ');
  }
  EndLine(text, line_start);
}

Error TextTable::Write(const std::function<Error(std::string_view)>& write) const {
  std::vector<size_t> widths(columns_.size(), 0);
  for (const Line& line : lines_)
    for (size_t i = 0; i < line.cells.size(); ++i)
      widths[i] = std::max(widths[i], line.cells[i].size());
  std::string piece;
  for (const Line& line : lines_) {
    AppendLine(piece, line, widths);
    if (piece.size() < kPieceBytes) continue;
    if (Error failed = write(piece)) return failed;
    piece.clear();
  }
  return piece.empty() ? Error::Ok() : write(piece);
}

std::string TextTable::Text() const {
  std::string text;
  (void)Write([&](std::string_view piece) {
    text += piece;
    return Error::Ok();
  });
  return text;
}

}  // namespace util
