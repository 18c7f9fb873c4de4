#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/index_page.h"
#include "util/error.h"

namespace readers {

// The page a directory listing was read from, as its links are judged.
class ListingPage {
 public:
  explicit ListingPage(const std::string& address);

  // The entry a link's target names: its last path segment, percent-decoded,
  // with a directory's trailing "/" kept. Directory listings cut long link
  // texts short, so the target is what names the file. None for a link to
  // another host, one with a query (the sorting links, "?C=N;O=D"), one to
  // this page's directory or above it (the parent link), an empty segment,
  // or one that decodes to a "/" or NUL of its own.
  std::optional<std::string> EntryOf(std::string_view target) const;

 private:
  std::string address_;
  std::string host_;       // lower-case
  std::string directory_;  // the page's normal form up to its last "/"
};

// The entries of a directory listing read from `address`, in page order, one
// per link that names one (ListingPage::EntryOf). A page over its parse
// budget gives the error that names the address and the bound, and no entry.
util::Result<std::vector<std::string>> ListingEntries(std::string html, const std::string& address,
                                                      const readers::ParseBudget& budget = {});

}  // namespace readers
