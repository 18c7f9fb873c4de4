#pragma once

#include <curl/curl.h>

#include <memory>

namespace http {

// Process-wide libcurl start-up, done once before the first handle is made.
void EnsureCurlInitialised();

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFreeDeleter {
  void operator()(char* text) const { curl_free(text); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
// A text libcurl allocated and hands over (a URL part, an escaped form).
using CurlString = std::unique_ptr<char, CurlFreeDeleter>;

EasyHandle NewEasyHandle();

// Appends one header line; the list takes ownership of the new node.
void AppendHeader(HeaderList& list, const char* line);

}  // namespace http
