/*
 * Starts libcurl once and keeps its handles and header lists in owning pointers.
 */
#include "http/curl_handles.h"

namespace http {

void EnsureCurlInitialised() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

EasyHandle NewEasyHandle() {
  EnsureCurlInitialised();
  return EasyHandle(curl_easy_init());
}

void AppendHeader(HeaderList& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown != nullptr) {
    // The grown list can have the old head, so ownership is given up first: reset alone would free
    // the nodes just returned.
    list.release();
    list.reset(grown);
  }
}

}  // namespace http
