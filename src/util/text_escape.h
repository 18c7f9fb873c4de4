#pragma once

#include <span>
#include <string>
#include <string_view>

namespace util {

// The text in double quotes, with backslash escapes for quotes, backslashes
// and unprintable characters: controls, C1, DEL, invalid UTF-8, and the
// characters that show nothing or move text (format characters such as bidi
// overrides, spaces other than U+0020, private use, non-characters).
std::string QuoteValue(std::string_view text);

// Outside text (a torrent name, a reason phrase, an address) made safe to put
// into a log line or message: the unprintable characters escaped as
// QuoteValue escapes them, so none can move the cursor, forge a line or
// recolour the terminal; quotes, backslashes and all other printable text,
// Unicode included, unchanged.
std::string Printable(std::string_view text);

// Outside texts shown as one (a torrent's labels): each made Printable,
// joined by ", ".
std::string PrintableList(std::span<const std::string> texts);

}  // namespace util
