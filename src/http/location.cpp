/*
 * Turns the parsed base into the resolved target; Text() alone supplies the outcome.
 */
#include "http/location.h"

#include "http/url.h"

namespace http {

util::Result<std::string> ResolveLocation(const std::string& base, const std::string& location) {
  Url url(base);
  url.Resolve(location);
  return url.Text();
}

}  // namespace http
