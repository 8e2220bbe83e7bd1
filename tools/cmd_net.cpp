// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool commands of the network subsystem: `get` fetches an address as
// feed loading does, `url` shows how an address is split, `discover` lists the
// feeds a web page announces.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/messages.h"
#include "feeds/feed_discovery.h"
#include "feeds/feed_encoding.h"
#include "net/http_client.h"
#include "net/trust_setting.h"
#include "net/url.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "text/byte_words.h"
#include "tools/commands.h"

namespace {

// Where the run of plain ASCII from `at` ends, sixteen bytes at a time.
size_t AsciiRunEnd(std::string_view text, size_t at) {
  while (at + 16 <= text.size()) {
    if (unsigned high = parlume::LaneMask(parlume::Load16(text.data() + at))) return at + std::countr_zero(high);
    at += 16;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 128) ++at;
  return at;
}

// The length of the well-formed UTF-8 sequence at `at`, a byte above 127;
// 0 when there is none (overlong forms and surrogates are not UTF-8).
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<uint8_t>(text[at + i]) : 0; };
  const auto follows = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  uint8_t lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    uint8_t second = byte(1);
    bool allowed = lead == 0xE0 ? second >= 0xA0 : lead == 0xED ? second < 0xA0 : true;
    return allowed && follows(1) && follows(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    uint8_t second = byte(1);
    bool allowed = lead == 0xF0 ? second >= 0x90 : lead == 0xF4 ? second < 0x90 : true;
    return allowed && follows(1) && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

// Windows-1252 text in UTF-8: runs of plain ASCII go out as they are, and
// each byte above 127 as its UTF-8, gathered in large writes.
void WriteCp1252AsUtf8(std::string_view cp1252) {
  static const std::array<std::string, 128> kHigh = [] {
    std::array<std::string, 128> table;
    for (int b = 128; b < 256; ++b) table[b - 128] = korale::Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    return table;
  }();
  std::string out;
  out.reserve(1 << 16);
  size_t start = 0;
  while (start < cp1252.size()) {
    size_t end = AsciiRunEnd(cp1252, start);
    out.append(cp1252.data() + start, end - start);
    for (; end < cp1252.size() && static_cast<unsigned char>(cp1252[end]) >= 128; ++end) {
      out += kHigh[static_cast<unsigned char>(cp1252[end]) - 128];
    }
    start = end;
    if (out.size() >= (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// A body in UTF-8 whatever it came in, checked and converted in one pass:
// UTF-8 goes out as it is, UTF-16 decoded, and anything else is read as
// Windows-1252, the program's own code page. Up to its first byte above 127
// a text reads the same either way, so a body found not to be UTF-8 is
// converted from there; in Windows-1252 that byte is most often the one
// that tells.
void WriteBody(std::string body) {
  if (parlume::IsUtf16Document(body)) body = parlume::DecodeUtf16Document(std::move(body));
  std::string_view text = body;
  size_t first_high = std::string_view::npos;
  for (size_t at = 0; (at = AsciiRunEnd(text, at)) < text.size();) {
    size_t length = Utf8SequenceAt(text, at);
    if (first_high == std::string_view::npos) first_high = at;
    if (length == 0) {
      std::fwrite(text.data(), 1, first_high, stdout);
      WriteCp1252AsUtf8(text.substr(first_high));
      return;
    }
    at += length;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Why a request failed, in the user's words.
std::string FailureText(const parlume::HttpResult& result, const std::string& address) {
  switch (result.failure) {
    case parlume::HttpFailure::NameNotFound: return "o nome do servidor não existe: " + address;
    case parlume::HttpFailure::NoNetwork: return "a rede não alcança " + address;
    case parlume::HttpFailure::Refused: return "o servidor recusou a conexão: " + address;
    case parlume::HttpFailure::NoConnection: return "não foi possível conectar a " + address;
    case parlume::HttpFailure::Certificate: return "o certificado do servidor foi recusado (" + result.reason + ")";
    case parlume::HttpFailure::TimedOut: return "o servidor não respondeu a tempo";
    case parlume::HttpFailure::Cancelled: return "pedido cancelado";
    case parlume::HttpFailure::BrokenAnswer: return "a resposta de " + address + " veio quebrada ou incompleta";
    case parlume::HttpFailure::TooLarge: return "a resposta de " + address + " é grande demais";
    case parlume::HttpFailure::NotWeb: return address + " mandou para um endereço que não é da web";
    case parlume::HttpFailure::None: break;
  }
  return result.status == -1 ? "nenhuma resposta utilizável de " + address : "";
}

}  // namespace

int CommandGet(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: parlume-tool get ENDEREÇO\n");
    return 2;
  }
  // The request's waits run the console: keep it off the user's terminal.
  SetVariable("KORALE_VIEW", "headless");
  korale::RecordStartDirectory();
  parlume::HttpResult result = parlume::HttpGet(korale::Utf8ToCp1252(args[0]));
  if (parlume::TakeTrustSettingProblem()) {
    std::fprintf(stderr, "parlume-tool: %s\n", korale::Cp1252ToUtf8(parlume::MessageText("PLCERSIS")).c_str());
  }
  if (std::string failure = FailureText(result, args[0]); !failure.empty()) {
    std::fprintf(stderr, "parlume-tool: %s\n", failure.c_str());
  }
  std::printf("status: %d\n", result.status);
  WriteBody(std::move(result.body));
  return result.status == -1 ? 1 : 0;
}

int CommandUrl(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: parlume-tool url ENDEREÇO\n");
    return 2;
  }
  parlume::UrlParts parts = parlume::SplitUrl(korale::Utf8ToCp1252(args[0]));
  std::printf("scheme: %s\nhost: %s\nport: %d\npath: %s\nfragment: %s\n",
              korale::Cp1252ToUtf8(parts.scheme).c_str(), korale::Cp1252ToUtf8(parts.host).c_str(),
              parts.port, korale::Cp1252ToUtf8(parts.path).c_str(),
              korale::Cp1252ToUtf8(parts.fragment).c_str());
  return 0;
}

int CommandDiscover(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: parlume-tool discover ENDEREÇO\n");
    return 2;
  }
  SetVariable("KORALE_VIEW", "headless");
  korale::RecordStartDirectory();
  std::string address = korale::Utf8ToCp1252(args[0]);
  parlume::HttpResult result = parlume::HttpGet(address);
  if (result.status != 200) {
    std::string failure = FailureText(result, args[0]);
    if (failure.empty()) failure = args[0] + " respondeu com o código " + std::to_string(result.status);
    std::fprintf(stderr, "parlume-tool: %s\n", failure.c_str());
    return 1;
  }
  std::vector<std::string> feeds = parlume::AnnouncedFeeds(result.body, address);
  for (const std::string& feed : feeds) std::printf("%s\n", korale::Cp1252ToUtf8(feed).c_str());
  return feeds.empty() ? 1 : 0;
}
