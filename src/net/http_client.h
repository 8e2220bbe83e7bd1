// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP client: one HTTP/1.0 GET of an address, plain or over TLS, with
// its status and raw body.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "net/sockets.h"

namespace parlume {

// Why a request gave no usable answer, when the status alone does not say.
enum class HttpFailure {
  None,          // an answer came, or none that could be read (status -1)
  NoConnection,  // the host was not found or did not accept the connection
  Certificate,   // the server's certificate was refused
  TimedOut,      // the whole request passed its deadline
  Cancelled,     // the watcher cancelled it (ESC)
};

// status -1: no usable answer came (no connection, no status line, no number
// in it); otherwise the server's status code. The body is handed over exactly
// as received. `reason` says in words why a request failed, for diagnostics.
struct HttpResult {
  int status = -1;
  std::string body;
  HttpFailure failure = HttpFailure::None;
  std::string reason;
};

// Watches a request while it waits: `keep_going` runs whenever a message
// arrives and at least every `pulse_ms`; its false cancels the request.
struct HttpWatch {
  std::function<bool()> keep_going;
  int pulse_ms = 100;
};

// Follows redirects of status 301, 302, 303, 307 and 308 (at most 10 in a
// row); blocks until the response has been read, the request has failed, its
// deadline has passed, or the watcher has cancelled it.
HttpResult HttpGet(const std::string& address, const HttpWatch& watch = {});

// The bounds that keep a hostile or stalled server from holding a request.
struct HttpLimits {
  int status_line_seconds = 20;          // time the status line may take
  int header_line_seconds = 10;          // time each header line may take
  int body_idle_ms = 30000;              // the body ends after this long without a byte
  size_t body_max_bytes = 64 << 20;      // ... or past this many bytes
  int redirect_pause_ms = 2000;          // the pause before following a redirect
  int request_ms = 60000;                // the whole request, redirects included
};

// Test-only: replaces the limits above, so tests of stalled and endless
// servers need not wait for the real ones. The program never calls it.
void SetHttpLimits(const HttpLimits& limits);
HttpLimits CurrentHttpLimits();

// One response read from a connection after the request went out. `location`
// is set when the status is a redirect, a Location header came and `follow`
// allows it; the body is then not read. HttpGet reads every response through
// this; the response fuzz target calls it directly.
struct HttpResponse {
  int status = -1;
  std::string body;
  std::optional<std::string> location;
};
HttpResponse ReadHttpResponse(SocketReader* reader, bool follow);

}  // namespace parlume
