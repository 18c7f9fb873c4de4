#include "util/text_escape.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace util {
namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 if invalid.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Checks the bound first, so a sequence cut off at the end of the text counts as invalid and is
  // not read past.
  const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  // Leads 0xC0 and 0xC1 could only begin overlong forms, so they fall through to 0, as do stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// Expects one whole sequence that Utf8SequenceLength accepted and checks nothing itself. E2 82 AC
// gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
uint32_t DecodeValid(std::string_view seq) {
  const auto b = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(seq[i]));
  };
  switch (seq.size()) {
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Characters that show nothing or move text: controls, spaces other than
// U+0020, format characters, private use and non-characters.
bool IsUnprintable(uint32_t c) {
  static constexpr std::pair<uint32_t, uint32_t> kRanges[] = {
      {0x80, 0xA0},     {0xAD, 0xAD},     {0x600, 0x605},     {0x61C, 0x61C},      {0x6DD, 0x6DD},
      {0x70F, 0x70F},   {0x1680, 0x1680}, {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
      {0x205F, 0x206F}, {0x3000, 0x3000}, {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},    {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& [low, high] : kRanges)
    if (c >= low && c <= high) return true;
  // Catches the last two code points of every plane, such as U+1FFFE and U+1FFFF.
  return (c & 0xFFFE) == 0xFFFE;
}

void AppendHex(std::string& out, const char* format, unsigned value) {
  // The longest escape, \U with eight digits, takes 11 bytes with its terminator.
  char buf[12];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

// A backslash escape for each character that shows nothing, moves the text or
// is no valid UTF-8; with kYes also for quotes and backslashes.
enum class EscapeQuotes { kYes, kNo };

// With kNo the result cannot be turned back: a newline and a backslash followed by "n" come out
// the same.
void AppendEscaped(std::string& out, std::string_view text, EscapeQuotes quotes) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += quotes == EscapeQuotes::kYes ? "\\\"" : "\"";
          break;
        case '\\':
          out += quotes == EscapeQuotes::kYes ? "\\\\" : "\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            AppendHex(out, "\\x%02x", c);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      // Escapes one byte and resumes at the next, so valid text after a broken sequence survives:
      // E2 82 41 becomes \xe2\x82A.
      AppendHex(out, "\\x%02x", c);
      ++i;
    } else if (const uint32_t code = DecodeValid(text.substr(i, length)); IsUnprintable(code)) {
      AppendHex(out, code > 0xFFFF ? "\\U%08x" : "\\u%04x", code);
      i += length;
    } else {
      out += text.substr(i, length);
      i += length;
    }
  }
}

// What of a text is shown: at most kShownTextBytes, cut before a valid
// UTF-8 sequence that would pass the bound rather than inside it.
std::string_view ShownPart(std::string_view text) {
  if (text.size() <= kShownTextBytes) return text;
  for (size_t back = 1; back < 4; ++back)
    if (Utf8SequenceLength(text.substr(kShownTextBytes - back)) > back)
      return text.substr(0, kShownTextBytes - back);
  return text.substr(0, kShownTextBytes);
}

void AppendLeftOut(std::string& out, std::string_view text, std::string_view shown) {
  if (shown.size() < text.size())
    out += "...[" + std::to_string(text.size() - shown.size()) + " more bytes]";
}

// The shown part escaped, the mark of what was left out after the closing
// quote, if any.
void AppendShown(std::string& out, std::string_view text, EscapeQuotes quotes) {
  const std::string_view shown = ShownPart(text);
  out.reserve(out.size() + shown.size() + 2);
  if (quotes == EscapeQuotes::kYes) out += '"';
  AppendEscaped(out, shown, quotes);
  if (quotes == EscapeQuotes::kYes) out += '"';
  AppendLeftOut(out, text, shown);
}

}  // namespace

std::string Shortened(std::string_view text) {
  const std::string_view shown = ShownPart(text);
  std::string out(shown);
  AppendLeftOut(out, text, shown);
  return out;
}

std::string QuoteValue(std::string_view text) {
  std::string out;
  AppendShown(out, text, EscapeQuotes::kYes);
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  AppendShown(out, text, EscapeQuotes::kNo);
  return out;
}

std::string PrintableList(std::span<const std::string> texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += ", ";
    AppendShown(out, text, EscapeQuotes::kNo);
  }
  return out;
}

}  // namespace util
