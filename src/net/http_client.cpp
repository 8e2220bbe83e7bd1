// The HTTP client: the program's only way of reading from the network. One
// GET request per connection with a fixed set of headers, the status line and
// the headers read line by line with idle limits, 302 redirects followed after
// a pause, and the body read byte by byte from the connection's reader until
// the announced length or the end of the data. Nothing is decoded: a
// compressed body comes back compressed.
//
// A request is bounded on every side: at most 10 redirects in a row, a head
// (status line and headers) of at most 256 KiB, and a body that ends after
// 30 s without a byte or at 64 MiB.
#include "net/http_client.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "net/tls.h"
#include "net/url.h"

namespace parlume {

namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kHeadLimit = 256 * 1024;
constexpr int kUnknownLength = 999999999;
constexpr size_t kFirstRoom = 64 * 1024;
constexpr size_t kHeaderValueRoom = 999;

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

std::string RequestText(const UrlParts& url) {
  return "GET " + url.path + " HTTP/1.0\r\n"
         "Host: " + url.host + "\r\n"
         "Accept-Language: pt-br\r\n"
         "UA-CPU: x86\r\n"
         "User-Agent: Parlume 1.0\r\n"
         "\r\n";
}

// A failed send is not reported: the response is still awaited.
void SendRequest(int handle, const std::string& request) {
  size_t sent = 0;
  while (sent < request.size()) {
    int n = NetSend(handle, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void ReadBody(SocketReader* reader, int expected, std::string& body) {
  if (expected <= 0) return;
  const size_t wanted = std::min(static_cast<size_t>(expected), limits.body_max_bytes);
  body.resize(std::min(wanted, kFirstRoom));
  size_t used = 0;
  while (used < wanted) {
    // The connection is read only when the buffer is empty: at once when
    // data is there, else after a wait bounded by the idle limit.
    if (reader->position >= reader->length) {
      FillResult now = ReaderFillNow(reader);
      if (now == FillResult::Ended) break;
      if (now == FillResult::NotReady && (!ReaderAwaitData(reader, limits.body_idle_ms) || !ReaderFill(reader))) {
        break;
      }
    }
    if (used == body.size()) body.resize(std::min(wanted, body.size() * 2));
    // The buffered bytes, one at a time, with both positions held in locals:
    // the per-byte step is a load and a store.
    const size_t run = std::min(static_cast<size_t>(reader->length - reader->position), body.size() - used);
    const uint8_t* from = reader->buffer + reader->position;
    char* to = body.data() + used;
    for (size_t i = 0; i < run; ++i) to[i] = static_cast<char>(from[i]);
    reader->position += static_cast<int>(run);
    used += run;
  }
  body.resize(used);
}

}  // namespace

void SetHttpLimits(const HttpLimits& new_limits) { limits = new_limits; }
HttpLimits CurrentHttpLimits() { return limits; }

HttpResponse ReadHttpResponse(SocketReader* reader, bool follow) {
  HttpResponse response;
  std::string line;
  size_t room = kHeadLimit;
  if (!ReaderGetLine(reader, line, limits.status_line_seconds, room)) return response;
  room -= line.size();
  if (line.compare(0, 4, "HTTP") != 0) return response;
  std::optional<int> status = StatusCode(line);
  if (!status) return response;
  response.status = *status;

  int expected = kUnknownLength;
  for (;;) {
    if (!ReaderGetLine(reader, line, limits.header_line_seconds, room)) return response;
    room -= line.size();
    if (line.empty()) break;
    if (follow && response.status == 302 && StartsWithUpper(line, "LOCATION:")) {
      response.location = HeaderValue(line, 9);
      return response;
    }
    // A length that is not a number is passed over: the body is then read
    // to the end of the data.
    if (StartsWithUpper(line, "CONTENT-LENGTH:")) {
      if (std::optional<int> length = ParseInteger(HeaderValue(line, 15))) expected = *length;
    }
  }
  ReadBody(reader, expected, response.body);
  return response;
}

HttpResult HttpGet(const std::string& address) {
  std::string current = address;
  for (int redirects = 0;; ++redirects) {
    UrlParts url = SplitUrl(current);
    if (url.port < 1 || url.port > 65535) return {};
    SetReceiveTimeLimit(limits.body_idle_ms);
    int handle = url.scheme == "HTTPS" ? OpenSecureConnection(url.host, static_cast<uint16_t>(url.port))
                                       : OpenConnection(url.host, static_cast<uint16_t>(url.port));
    if (handle <= 0) return {};
    SendRequest(handle, RequestText(url));
    std::unique_ptr<SocketReader> reader = NewSocketReader(handle);
    HttpResponse response = ReadHttpResponse(reader.get(), redirects < kMaxRedirects);
    CloseConnection(handle);
    reader.reset();
    if (!response.location) return {response.status, std::move(response.body)};
    korale::ConsoleDelay(limits.redirect_pause_ms);
    current = ResolveUrl(current, *response.location);
  }
}

}  // namespace parlume
