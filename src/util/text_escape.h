#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace util {

// The most of an outside text that is shown. Real torrent names are under 100
// bytes, real addresses, reason phrases and result texts well under 4 KiB; a
// longer text is broken or hostile, and shown whole it would cost up to four
// bytes of escape for each of its bytes (a name of 31 MiB, a line of 124
// MiB). Past it the text is cut before the character that would pass it and
// followed by "...[N more bytes]", N being the bytes left out.
inline constexpr size_t kShownTextBytes = 4096;

// The text cut as a shown text is, with the mark of what was left out, and
// nothing escaped (for a writer that escapes in its own way, as JSON does).
std::string Shortened(std::string_view text);

// The text in double quotes, with backslash escapes for quotes, backslashes
// and unprintable characters: controls, C1, DEL, invalid UTF-8, and the
// characters that show nothing or move text (format characters such as bidi
// overrides, spaces other than U+0020, private use, non-characters). A text
// past kShownTextBytes is cut, its mark after the closing quote.
std::string QuoteValue(std::string_view text);

// Outside text (a torrent name, a reason phrase, an address) made safe to put
// into a log line or message: the unprintable characters escaped as
// QuoteValue escapes them, so none can move the cursor, forge a line or
// recolour the terminal; quotes, backslashes and all other printable text,
// Unicode included, unchanged. Cut and marked past kShownTextBytes.
std::string Printable(std::string_view text);

// Outside texts shown as one (a torrent's labels): each made Printable, and
// so cut on its own, joined by ", ".
std::string PrintableList(std::span<const std::string> texts);

}  // namespace util
