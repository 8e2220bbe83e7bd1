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
  None,          // an answer with a status came
  NameNotFound,  // the host's name does not exist
  NoNetwork,     // nothing can be reached: no route, no name server
  Refused,       // the host refused the connection
  NoConnection,  // no connection for another reason (a failed TLS handshake)
  Certificate,   // the server's certificate was refused
  TimedOut,      // no answer in time: connecting, the status line, or the whole request
  Cancelled,     // the watcher cancelled it (ESC)
  BrokenAnswer,  // no usable head, or a body cut short or that cannot be decoded
  TooLarge,      // a body past the body limit, as sent or once decoded
  NotWeb,        // a redirect to an address that is not http or https (file:, javascript:)
};

// status -1: no usable answer came (no connection, a head or a success's body
// that did not come whole, in time and within the limits); otherwise the
// server's status code. The body is handed over whole, its chunks joined and
// its gzip or deflate encoding undone. `reason` says in words why a request
// failed, for diagnostics.
struct HttpResult {
  int status = -1;
  std::string body;
  HttpFailure failure = HttpFailure::None;
  std::string reason;
  std::string etag;           // the answer's ETag and Last-Modified, for asking next time
  std::string last_modified;
};

// What the client already holds: sent as If-None-Match and If-Modified-Since
// (when not empty), so that an unchanged feed comes back as 304 without a body.
struct HttpValidators {
  std::string etag;
  std::string last_modified;
};

// Watches a request while it waits: `keep_going` runs whenever a message
// arrives and at least every `pulse_ms`; its false cancels the request.
// `worker`: the request runs on a worker thread, which must leave the
// console and the message queue alone (see NetWatch).
struct HttpWatch {
  std::function<bool()> keep_going;
  int pulse_ms = 100;
  bool worker = false;
};

// Follows redirects of status 301, 302, 303, 307 and 308 (at most 10 in a
// row) to http and https addresses; blocks until the response has been read, the request has failed, its
// deadline has passed, or the watcher has cancelled it.
HttpResult HttpGet(const std::string& address, const HttpWatch& watch = {},
                   const HttpValidators& validators = {});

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

// One response read from a connection after the request went out, interim
// answers (1xx) passed over. `location` is set when the status is a redirect,
// a Location header that is not empty came and `follow` allows it, with its
// control bytes percent-encoded; the body is then not read. `failure` says why
// the answer did not come whole (TimedOut, BrokenAnswer, TooLarge): with
// status -1 the head failed, otherwise the body did, and the body is empty.
// HttpGet reads every response through this; the response fuzz target calls
// it directly.
struct HttpResponse {
  int status = -1;
  std::string body;
  std::optional<std::string> location;
  HttpFailure failure = HttpFailure::None;
  std::string etag;     // without control bytes, or empty
  std::string last_modified;
};
HttpResponse ReadHttpResponse(SocketReader* reader, bool follow);

}  // namespace parlume
