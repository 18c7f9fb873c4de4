// The command line through Root and the flag parser. Words are separated by
// NUL bytes. The daemon settings are cleared, so no run reaches a network.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/root.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name :
       {"TX_RPC_URL", "TX_RPC_USER", "TX_RPC_PASS", "TX_RPC_PORT", "TX_RPC_USE_HTTPS",
        "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
    unsetenv(name);
  // Usage texts and the list would flood the fuzzer's own output.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> argv{"isoferry"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      argv.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) argv.push_back(word);
  const command::Ending end = command::Root(argv);
  if (end.flags() && end.flags()->status != 0 && end.flags()->status != 2) std::abort();
  return 0;
}
