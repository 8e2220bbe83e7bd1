// The HTTP client: one HTTP/1.0 GET of an address, plain or over TLS, with
// its status and raw body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "net/sockets.h"

namespace parlume {

// status -1: no usable answer came (no connection, no status line, no number
// in it); otherwise the server's status code. The body is handed over exactly
// as received.
struct HttpResult {
  int status = -1;
  std::string body;
};

// Follows 302 redirects (at most 10 in a row); blocks until the response has
// been read or the request has failed.
HttpResult HttpGet(const std::string& address);

// The bounds that keep a hostile or stalled server from holding a request.
struct HttpLimits {
  int status_line_seconds = 20;          // idle time of the status line
  int header_line_seconds = 10;          // idle time of each header line
  int body_idle_ms = 30000;              // the body ends after this long without a byte
  size_t body_max_bytes = 64 << 20;      // ... or past this many bytes
  int redirect_pause_ms = 2000;          // the pause before following a redirect
};

// Test-only: replaces the limits above, so tests of stalled and endless
// servers need not wait for the real ones. The program never calls it.
void SetHttpLimits(const HttpLimits& limits);
HttpLimits CurrentHttpLimits();

// One response read from a connection after the request went out. `location`
// is set when the status is 302, a Location header came and `follow` allows
// it; the body is then not read. HttpGet reads every response through this;
// the response fuzz target calls it directly.
struct HttpResponse {
  int status = -1;
  std::string body;
  std::optional<std::string> location;
};
HttpResponse ReadHttpResponse(SocketReader* reader, bool follow);

}  // namespace parlume
