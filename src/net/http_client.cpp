// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP client: the program's only way of reading from the network. One
// GET request per connection with a fixed set of headers, the status line and
// the headers read line by line with time limits (interim 1xx answers passed
// over), redirects to http and https followed after a pause, and the body
// received straight into its own storage, in chunks or not. The request
// offers gzip and deflate; a body that comes so encoded is decoded before it
// is handed over.
//
// An answer is whole or it is a failure: a head without its end, a body
// short of its announced length or without its last chunk, a body that
// stalls or passes the limit are never handed over as good, so nothing cut
// short is ever read or kept as the feed.
//
// A request is bounded on every side: at most 10 redirects in a row, a head
// (status line and headers, interim answers included) of at most 64 KiB, a
// body that fails after 30 s without a byte or past 64 MiB (64 MiB once
// decoded, too), and 60 s for the whole request. Its watcher (feed loading's ESC and waiting tick) runs
// throughout. Requests on different threads run side by side: each keeps its
// state on its own thread.
#include "net/http_client.h"

#include <algorithm>
#include <cctype>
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
constexpr size_t kHeadLimit = 64 * 1024;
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

void TakeRoom(std::string& body, size_t room) {
  if (body.capacity() >= room) return;
  body.reserve(room);
  AdviseLargePages(body);
}

// Why a read of the body (or of a chunk's line) ended.
enum class BodyEnd { Whole, Closed, Stalled, Broken };

// A receive that failed: the peer stopped sending (the idle limit passed)
// or the connection broke.
BodyEnd FailedReceive(NetClock::time_point until) {
  return NetClock::now() >= until ? BodyEnd::Stalled : BodyEnd::Broken;
}

HttpFailure BodyFailure(BodyEnd end) { return end == BodyEnd::Stalled ? HttpFailure::TimedOut : HttpFailure::BrokenAnswer; }

// Appends `count` bytes to the body, the reader's buffered ones first and the
// rest received straight into the body's own storage: no copy through the
// reader's buffer. An `announced` count is room taken once, so the body is
// never moved; otherwise the room doubles as the body grows.
BodyEnd AppendBody(SocketReader* reader, std::string& body, size_t count, bool announced) {
  const size_t target = body.size() + count;
  size_t buffered = reader->position < reader->length ? static_cast<size_t>(reader->length - reader->position) : 0;
  size_t take = std::min(buffered, count);
  size_t room = announced ? target : std::min(target, std::max(body.size() + take, kBodyRead));
  TakeRoom(body, room);
  body.append(reinterpret_cast<const char*>(reader->buffer + reader->position), take);
  reader->position += static_cast<int>(take);
  size_t have = body.size();
  BodyEnd end = BodyEnd::Whole;
  while (have < target) {
    if (have == room) room = std::min(target, room * 2);
    TakeRoom(body, room);
    // Only the stretch about to be received is filled, so an announced
    // length that never comes costs no memory.
    size_t size = std::min(room - have, kBodyRead);
    if (body.size() < have + size) {
      MapStretch(body, body.size(), have + size);
      body.resize(have + size);
    }
    NetClock::time_point until = NetClock::now() + std::chrono::milliseconds(limits.body_idle_ms);
    int n = NetReceiveWithin(reader->socket, body.data() + have, static_cast<int>(size), until);
    if (n <= 0) {
      end = n == 0 ? BodyEnd::Closed : FailedReceive(until);
      break;
    }
    have += static_cast<size_t>(n);
  }
  body.resize(have);
  return end;
}

// A chunk's size line or the line end after its data; short, as no server
// needs more for a size and its extensions.
constexpr size_t kChunkLineLimit = 1024;

BodyEnd ReadChunkLine(SocketReader* reader, std::string& line) {
  line.clear();
  for (;;) {
    NetClock::time_point until = NetClock::now() + std::chrono::milliseconds(limits.body_idle_ms);
    uint8_t byte;
    if (!ReaderGetByte(reader, byte)) return FailedReceive(until);
    if (byte == 10) break;
    if (line.size() == kChunkLineLimit) return BodyEnd::Broken;
    line += static_cast<char>(byte);
  }
  if (!line.empty() && line.back() == 13) line.pop_back();
  return BodyEnd::Whole;
}

// The size in hexadecimal before any extension, saturated far past any body
// limit; nothing when there is no digit.
std::optional<size_t> ChunkSize(std::string_view line) {
  size_t size = 0, digits = 0;
  for (char c : line) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    int value = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    size = std::min(size * 16 + static_cast<size_t>(value), size_t{1} << 50);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return size;
}

// A chunked body is whole only with its last chunk (size 0); the trailer
// after it is left unread, as the connection closes next.
HttpFailure ReadChunkedBody(SocketReader* reader, std::string& body) {
  std::string line;
  for (;;) {
    if (BodyEnd end = ReadChunkLine(reader, line); end != BodyEnd::Whole) return BodyFailure(end);
    std::optional<size_t> size = ChunkSize(line);
    if (!size) return HttpFailure::BrokenAnswer;
    if (*size > limits.body_max_bytes - body.size()) return HttpFailure::TooLarge;
    if (*size == 0) return HttpFailure::None;
    if (BodyEnd end = AppendBody(reader, body, *size, true); end != BodyEnd::Whole) return BodyFailure(end);
    if (BodyEnd end = ReadChunkLine(reader, line); end != BodyEnd::Whole) return BodyFailure(end);
    if (!line.empty()) return HttpFailure::BrokenAnswer;
  }
}

// What the head says of the body after it.
struct Framing {
  bool none = false;        // an answer that never has a body (204, 304)
  bool chunked = false;
  int64_t length = -1;      // Content-Length; -1: the body ends with the data
  std::string encoding;     // Content-Encoding
};

// A body is whole when it has its announced length, its last chunk, or
// without either, when the server closes the connection; one past the limit
// is not read on.
HttpFailure ReadBody(SocketReader* reader, const Framing& framing, std::string& body) {
  if (framing.none) return HttpFailure::None;
  if (framing.chunked) return ReadChunkedBody(reader, body);
  if (framing.length > static_cast<int64_t>(limits.body_max_bytes)) return HttpFailure::TooLarge;
  if (framing.length >= 0) {
    BodyEnd end = AppendBody(reader, body, static_cast<size_t>(framing.length), true);
    return end == BodyEnd::Whole ? HttpFailure::None : BodyFailure(end);
  }
  // One byte past the limit tells a body of exactly the limit from a larger
  // one. Without a length only a stall is a failure: an end of the data is
  // the body's end, however the connection ended (a TLS server that does not
  // say goodbye is as common as one that does).
  BodyEnd end = AppendBody(reader, body, limits.body_max_bytes + 1, false);
  if (end == BodyEnd::Whole) return HttpFailure::TooLarge;
  return end == BodyEnd::Stalled ? HttpFailure::TimedOut : HttpFailure::None;
}

// A Content-Length of digits alone, saturated far past any body limit;
// -1 for anything else, which is then passed over.
int64_t ContentLength(std::string_view value) {
  if (value.empty()) return -1;
  int64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    length = std::min<int64_t>(length * 10 + (c - '0'), int64_t{1} << 50);
  }
  return length;
}

// Only "chunked" alone is a transfer coding this client reads; it wins over
// any Content-Length.
bool IsChunked(std::string_view value) {
  std::string name;
  for (char c : value) {
    if (c != ' ' && c != '\t') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "chunked";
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

// The reason of a failed answer, for diagnostics: `body` when the head came.
std::string FailureReason(HttpFailure failure, bool body, const std::string& where) {
  std::string part = body ? "body" : "head";
  switch (failure) {
    case HttpFailure::TimedOut:
      return "the " + part + " from " + where + " stalled";
    case HttpFailure::TooLarge:
      return "the " + part + " from " + where + " is larger than " + std::to_string(limits.body_max_bytes >> 20) +
             " MiB";
    default:
      return "the " + part + " from " + where + " is broken or cut short";
  }
}

// Where a redirect may lead: the web's own schemes, or none (read as http).
bool IsWebAddress(const std::string& address) {
  if (!HasUrlScheme(address)) return true;
  std::string scheme = address.substr(0, address.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return scheme == "HTTP" || scheme == "HTTPS";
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
      // A success is whole or it is no answer; an error page that did not
      // come whole is still the server's status.
      bool success = response.status >= 200 && response.status < 300;
      if (response.failure != HttpFailure::None && (response.status == -1 || success)) {
        return Failed(response.failure, FailureReason(response.failure, response.status != -1, where));
      }
      return HttpResult{response.status, std::move(response.body), HttpFailure::None, "",
                        std::move(response.etag), std::move(response.last_modified)};
    }
    std::string next = ResolveUrl(current, *response.location);
    if (!IsWebAddress(next)) return Failed(HttpFailure::NotWeb, where + " redirects off the web, to " + next);
    if (AwaitSocket(-1, false, NetClock::now() + std::chrono::milliseconds(limits.redirect_pause_ms)) ==
        WaitEnd::Stopped) {
      return Stopped();
    }
    current = std::move(next);
  }
}

}  // namespace

void SetHttpLimits(const HttpLimits& new_limits) { limits = new_limits; }
HttpLimits CurrentHttpLimits() { return limits; }

HttpResponse ReadHttpResponse(SocketReader* reader, bool follow) {
  HttpResponse response;
  // The room and the limits are the whole head's, interim answers included.
  size_t room = kHeadLimit;
  std::string line;
  auto read_line = [&](int seconds) {
    NetClock::time_point until = NetClock::now() + std::chrono::seconds(seconds);
    if (ReaderGetLine(reader, line, seconds, room)) {
      room -= line.size();
      return true;
    }
    response = HttpResponse{};
    response.failure = NetClock::now() >= until ? HttpFailure::TimedOut : HttpFailure::BrokenAnswer;
    return false;
  };
  Framing framing;
  do {
    response = HttpResponse{};
    framing = Framing{};
    if (!read_line(limits.status_line_seconds)) return response;
    std::optional<int> status = line.compare(0, 4, "HTTP") == 0 ? StatusCode(line) : std::nullopt;
    if (!status) {
      response.failure = HttpFailure::BrokenAnswer;
      return response;
    }
    response.status = *status;
    for (;;) {
      if (!read_line(limits.header_line_seconds)) return response;
      if (line.empty()) break;
      // An empty Location names no other place: the answer is the redirect's own.
      if (follow && IsRedirect(response.status) && StartsWithUpper(line, "LOCATION:")) {
        std::string location = HeaderValue(line, 9);
        if (!location.empty()) {
          response.location = EscapeControlBytes(location);
          return response;
        }
      }
      if (StartsWithUpper(line, "CONTENT-LENGTH:")) framing.length = ContentLength(HeaderValue(line, 15));
      if (StartsWithUpper(line, "TRANSFER-ENCODING:")) framing.chunked = IsChunked(HeaderValue(line, 18));
      if (StartsWithUpper(line, "CONTENT-ENCODING:")) framing.encoding = HeaderValue(line, 17);
      if (StartsWithUpper(line, "ETAG:")) response.etag = CleanValidator(HeaderValue(line, 5));
      if (StartsWithUpper(line, "LAST-MODIFIED:")) response.last_modified = CleanValidator(HeaderValue(line, 14));
    }
  } while (response.status >= 100 && response.status < 200);
  framing.none = response.status == 204 || response.status == 304;
  response.failure = ReadBody(reader, framing, response.body);
  if (response.failure == HttpFailure::None) {
    BodyDecoding decoding = DecodeBody(framing.encoding, response.body, limits.body_max_bytes);
    if (decoding == BodyDecoding::TooLarge) response.failure = HttpFailure::TooLarge;
    else if (decoding != BodyDecoding::Done) response.failure = HttpFailure::BrokenAnswer;
  }
  if (response.failure != HttpFailure::None) response.body.clear();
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
