/*
 * Fills a distribution's address templates from its record and submits them.
 */
#include "distros/fixed_addresses.h"

#include <span>

#include "common/submission.h"

namespace distros {

util::Error SubmitFixedAddresses(common::Submission& submission, common::Record& work,
                                 std::string base, std::initializer_list<const char*> formats) {
  work.URL = std::move(base);
  // The span borrows the caller's braced list, which lives until the call is over.
  return common::SubmitTemplates(submission, std::span(formats.begin(), formats.size()),
                                 {work.URL, work.Relver, work.Relver});
}

}  // namespace distros
