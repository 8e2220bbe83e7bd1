// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP client: the program's only way of reading from the network. One
// GET request per connection with a fixed set of headers, the status line and
// the headers read line by line with time limits, redirects followed after a
// pause, and the body received straight into its own storage until the
// announced length or the end of the data. The request offers gzip and
// deflate; a body that comes so encoded is decoded before it is handed over.
//
// A request is bounded on every side: at most 10 redirects in a row, a head
// (status line and headers) of at most 256 KiB, a body that ends after 30 s
// without a byte or at 64 MiB (64 MiB once decoded, too), and 60 s for the
// whole request. Its watcher (feed loading's ESC and waiting tick) runs
// throughout. Requests on different threads run side by side: each keeps its
// state on its own thread.
#include "net/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "net/body_decoding.h"
#include "net/tls.h"
#include "net/url.h"
#include "platform/memory.h"

namespace parlume {

namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kHeadLimit = 256 * 1024;
constexpr int kUnknownLength = 999999999;
constexpr size_t kHeaderValueRoom = 999;
// The most one receive of the body asks for.
constexpr size_t kBodyRead = 1 << 20;

HttpLimits limits;

// Blanks and control characters off both ends.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Header names are matched by upper-case prefix only.
bool StartsWithUpper(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string HeaderValue(std::string_view line, size_t name_length) {
  return Trim(line.substr(name_length, kHeaderValueRoom));
}

// A Location's control bytes and blanks travel escaped: a CR or LF left bare
// would end the next request's line and let the server write headers into it.
std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x21 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The code stands between the first and the second blank of the line.
std::optional<int> StatusCode(std::string line) {
  if (size_t blank = line.find(' '); blank != std::string::npos) line.erase(0, blank + 1);
  if (size_t blank = line.find(' '); blank != std::string::npos) line.erase(blank);
  line = Trim(line);
  if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return ParseInteger(line);
}

int DefaultPort(const UrlParts& url) { return url.scheme == "HTTPS" ? 443 : 80; }

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Servers behind one address tell sites apart by the Host header, port
// included when it is not the scheme's own.
std::string RequestText(const UrlParts& url, const HttpValidators& validators) {
  std::string host = url.host;
  if (url.port != DefaultPort(url)) host += ":" + std::to_string(url.port);
  std::string text = "GET " + url.path + " HTTP/1.0\r\n"
                     "Host: " + host + "\r\n"
                     "Accept-Language: pt-br\r\n"
                     "Accept-Encoding: gzip, deflate\r\n"
                     "UA-CPU: x86\r\n"
                     "User-Agent: Parlume/" PARLUME_VERSION "\r\n";
  if (!validators.etag.empty()) text += "If-None-Match: " + validators.etag + "\r\n";
  if (!validators.last_modified.empty()) text += "If-Modified-Since: " + validators.last_modified + "\r\n";
  return text + "\r\n";
}

// A validator goes back into a request line as it came: one holding a
// control byte (a bare CR) is not kept at all.
std::string CleanValidator(std::string value) {
  for (char c : value) {
    uint8_t byte = static_cast<uint8_t>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return {};
  }
  return value;
}

// Large bodies ask for huge pages, and each stretch of one is mapped in one
// call before it is filled: a page fault apiece costs far more, above all in
// virtual machines. Only hints; the kernel may decline either.
constexpr size_t kLargeBody = 2 << 20;

void AdviseLargePages(std::string& body) {
  if (body.capacity() >= kLargeBody) korale::AdviseHugePages(body.data(), body.capacity());
}

// Maps body bytes [from, to) of the room the body has taken.
void MapStretch(std::string& body, size_t from, size_t to) {
  size_t end = std::min(to, body.capacity());
  if (body.capacity() >= kLargeBody && end > from) korale::PrefaultPages(body.data() + from, end - from);
}

// Receives go straight into the body's own storage: no copy through the
// reader's buffer. An announced length is room taken once, so the body is
// never moved; without one, the room doubles as the body grows.
void ReadBody(SocketReader* reader, int expected, std::string& body) {
  if (expected <= 0) return;
  const size_t wanted = std::min(static_cast<size_t>(expected), limits.body_max_bytes);
  size_t buffered = reader->position < reader->length ? static_cast<size_t>(reader->length - reader->position) : 0;
  size_t have = std::min(buffered, wanted);
  size_t room = expected != kUnknownLength ? wanted : std::min(wanted, std::max<size_t>(have, kBodyRead));
  body.reserve(room);
  AdviseLargePages(body);
  body.assign(reinterpret_cast<const char*>(reader->buffer + reader->position), have);
  reader->position += static_cast<int>(have);
  while (have < wanted) {
    if (have == room) room = std::min(wanted, room * 2);
    if (body.capacity() < room) {
      body.reserve(room);
      AdviseLargePages(body);
    }
    // Only the stretch about to be received is filled, so an announced
    // length that never comes costs no memory.
    size_t size = std::min(room - have, kBodyRead);
    if (body.size() < have + size) {
      MapStretch(body, body.size(), have + size);
      body.resize(have + size);
    }
    int n = NetReceiveWithin(reader->socket, body.data() + have, static_cast<int>(size),
                             NetClock::now() + std::chrono::milliseconds(limits.body_idle_ms));
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  body.resize(have);
}

HttpResult Failed(HttpFailure failure, std::string reason) {
  HttpResult result;
  result.failure = failure;
  result.reason = std::move(reason);
  return result;
}

// A request that its deadline or its watcher ended.
HttpResult Stopped() {
  if (NetStopped() == NetStop::Cancelled) return Failed(HttpFailure::Cancelled, "cancelled");
  return Failed(HttpFailure::TimedOut,
                "no complete answer within " + std::to_string(limits.request_ms / 1000) + " s");
}

// The user hears why, so the reason is told apart as far as the system says.
HttpResult ConnectionFailed(const std::string& where) {
  switch (LastConnectFailure()) {
    case ConnectFailure::NameNotFound:
      return Failed(HttpFailure::NameNotFound, "no such host: " + where);
    case ConnectFailure::NoNetwork:
      return Failed(HttpFailure::NoNetwork, "no route or no name server for " + where);
    case ConnectFailure::Refused:
      return Failed(HttpFailure::Refused, "connection refused by " + where);
    case ConnectFailure::TimedOut:
      return Failed(HttpFailure::TimedOut, "no answer from " + where + " in time");
    default:
      return Failed(HttpFailure::NoConnection, "cannot connect to " + where);
  }
}

HttpResult Fetch(const std::string& address, const HttpValidators& validators) {
  std::string current = address;
  for (int redirects = 0;; ++redirects) {
    UrlParts url = SplitUrl(current);
    std::string where = url.host + ":" + std::to_string(url.port);
    if (url.port < 1 || url.port > 65535) return Failed(HttpFailure::NoConnection, "no port in " + where);
    SetReceiveTimeLimit(limits.body_idle_ms);
    bool secure = url.scheme == "HTTPS";
    int handle = secure ? OpenSecureConnection(url.host, static_cast<uint16_t>(url.port))
                        : OpenConnection(url.host, static_cast<uint16_t>(url.port));
    if (handle <= 0) {
      if (NetStopped() != NetStop::None) return Stopped();
      if (secure && !TlsCertificateProblem().empty()) {
        return Failed(HttpFailure::Certificate, "certificate of " + where + " refused: " + TlsCertificateProblem());
      }
      return ConnectionFailed(where);
    }
    // A failed send is not reported: the response is still awaited.
    std::string request = RequestText(url, validators);
    NetSendAll(handle, request.data(), request.size());
    std::unique_ptr<SocketReader> reader = NewSocketReader(handle);
    HttpResponse response = ReadHttpResponse(reader.get(), redirects < kMaxRedirects);
    CloseConnection(handle);
    reader.reset();
    if (NetStopped() != NetStop::None) return Stopped();
    if (!response.location) {
      // A feed that cannot be decoded is no answer; an error page that
      // cannot be decoded is still the server's status.
      bool success = response.status >= 200 && response.status < 300;
      if (success && response.decoding == BodyDecoding::TooLarge) {
        return Failed(HttpFailure::TooLarge, "body from " + where + " decodes to more than " +
                                                 std::to_string(limits.body_max_bytes >> 20) + " MiB");
      }
      if (success && response.decoding != BodyDecoding::Done) {
        return Failed(HttpFailure::BrokenAnswer, "body from " + where + " cannot be decoded");
      }
      HttpResult result{response.status, std::move(response.body), HttpFailure::None, "",
                        std::move(response.etag), std::move(response.last_modified)};
      if (result.status == -1) {
        result.failure = response.silent ? HttpFailure::TimedOut : HttpFailure::BrokenAnswer;
        result.reason = (response.silent ? "no status line in time from " : "no usable answer from ") + where;
      }
      return result;
    }
    if (AwaitSocket(-1, false, NetClock::now() + std::chrono::milliseconds(limits.redirect_pause_ms)) ==
        WaitEnd::Stopped) {
      return Stopped();
    }
    current = ResolveUrl(current, *response.location);
  }
}

}  // namespace

void SetHttpLimits(const HttpLimits& new_limits) { limits = new_limits; }
HttpLimits CurrentHttpLimits() { return limits; }

HttpResponse ReadHttpResponse(SocketReader* reader, bool follow) {
  HttpResponse response;
  std::string line;
  size_t room = kHeadLimit;
  NetClock::time_point asked = NetClock::now();
  if (!ReaderGetLine(reader, line, limits.status_line_seconds, room)) {
    response.silent = NetClock::now() >= asked + std::chrono::seconds(limits.status_line_seconds);
    return response;
  }
  room -= line.size();
  if (line.compare(0, 4, "HTTP") != 0) return response;
  std::optional<int> status = StatusCode(line);
  if (!status) return response;
  response.status = *status;

  int expected = kUnknownLength;
  std::string encoding;
  for (;;) {
    if (!ReaderGetLine(reader, line, limits.header_line_seconds, room)) return response;
    room -= line.size();
    if (line.empty()) break;
    // An empty Location names no other place: the answer is the redirect's own.
    if (follow && IsRedirect(response.status) && StartsWithUpper(line, "LOCATION:")) {
      std::string location = HeaderValue(line, 9);
      if (!location.empty()) {
        response.location = EscapeControlBytes(location);
        return response;
      }
    }
    // A length that is not a number is passed over: the body is then read
    // to the end of the data.
    if (StartsWithUpper(line, "CONTENT-LENGTH:")) {
      if (std::optional<int> length = ParseInteger(HeaderValue(line, 15))) expected = *length;
    }
    if (StartsWithUpper(line, "CONTENT-ENCODING:")) encoding = HeaderValue(line, 17);
    if (StartsWithUpper(line, "ETAG:")) response.etag = CleanValidator(HeaderValue(line, 5));
    if (StartsWithUpper(line, "LAST-MODIFIED:")) response.last_modified = CleanValidator(HeaderValue(line, 14));
  }
  ReadBody(reader, expected, response.body);
  response.decoding = DecodeBody(encoding, response.body, limits.body_max_bytes);
  return response;
}

HttpResult HttpGet(const std::string& address, const HttpWatch& watch, const HttpValidators& validators) {
  NetWatch net;
  net.deadline = NetClock::now() + std::chrono::milliseconds(limits.request_ms);
  net.keep_going = watch.keep_going;
  net.pulse_ms = watch.pulse_ms;
  net.worker = watch.worker;
  BeginNetWatch(std::move(net));
  HttpResult result = Fetch(address, validators);
  EndNetWatch();
  return result;
}

}  // namespace parlume
