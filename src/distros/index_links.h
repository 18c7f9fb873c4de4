#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.h"
#include "common/submission.h"
#include "readers/index_page.h"
#include "util/error.h"

namespace distros {

// Fetches an index page and gives, in page order, each link text that
// `accept` takes, joined with the page address by `join_format` (its "%s"
// are the page and the text). The page's error, or the error of reading its
// body, is returned as it is; a page over its budget gives an error naming
// the page and the bound.
util::Result<std::vector<std::string>> CollectLinks(
    const std::string& page_url, const std::function<bool(const std::string& text)>& accept,
    std::string_view join_format, readers::PagesBudget& budget);

// CollectLinks for the page at work.URL, then the submission of what it found
// for work.Relver.
util::Error SubmitLinks(common::Submission& submission, const common::Record& work,
                        const std::function<bool(const std::string& text)>& accept,
                        std::string_view join_format);

}  // namespace distros
