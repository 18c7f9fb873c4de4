/*
 * Fills the unset members of a copy of the settings with defaults, so a zero timeout means thirty
 * seconds, never an unlimited wait.
 */
#include "transmission/connection_settings.h"

namespace transmission {

ConnectionSettings ConnectionSettings::WithDefaults() const {
  ConnectionSettings s = *this;
  if (s.port == 0) s.port = kDefaultPort;
  if (s.rpc_path.empty()) s.rpc_path = kDefaultRpcPath;
  if (s.timeout.count() == 0) s.timeout = kDefaultTimeout;
  if (s.user_agent.empty()) s.user_agent = kDefaultUserAgent;
  if (s.max_answer_size == 0) s.max_answer_size = kDefaultMaxAnswerSize;
  return s;
}

}  // namespace transmission
