// SPDX-License-Identifier: GPL-3.0-or-later
// Reading news from end to end: the real program on the headless view, an
// index whose channels live on a loopback HTTP server, and stand-in browsers
// that record the arguments they were given.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "server_helpers.h"
#include "test_support.h"

namespace {

using testing_support::HeardInOrder;
using testing_support::ReadLines;
using testing_support::ReadText;
using testing_support::WriteFileTo;

// Reads a file from the reading folder of the fixtures as it stands; the routes put it after their
// own headers.
std::string Fixture(const std::string& name) { return ReadText(std::string(FIXTURES_DIR) + "/reading/" + name); }

// A loopback port that nothing listens on.
int ClosedPort() {
  // Binding port 0 lets the system pick a free loopback port; closing the socket straight away
  // leaves that port with no listener, so Desligado's connection is refused instead of left
  // hanging.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The channels of the test category, in the index's order.
enum Channel { Noticias = 1, Simples, Vazio, Defeito, Pagina, Sumiu, Mudou, Desligado, Expirado, Parado, Site, Artigo };

// Keys from the main menu to the loaded channel: option N, the only category,
// then the channel's entry in the channel menu.
std::string Open(Channel channel) {
  // The enum starts at 1, so a channel needs one DOWN fewer than its value: Defeito, 4, gives
  // "N<ENTER><DOWN><DOWN><DOWN><ENTER>".
  std::string keys = "N<ENTER>";
  for (int i = 1; i < channel; ++i) keys += "<DOWN>";
  return keys + "<ENTER>";
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// rfind with position 0 only matches at the start, so this counts lines that begin with the
// prefix, such as every "clip …" or "run …" line.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class ReadingJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-reading-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
    std::filesystem::create_directories(dir_ + "/bin");
    // The index has a single category, and its channels are written in the order of the Channel
    // enum, which Open depends on.
    std::string index = "[Serra]\n";
    const std::pair<const char*, std::string> channels[] = {
      {"Noticias", server_.Address("/noticias.xml")}, {"Simples", server_.Address("/simples.xml")},
      {"Vazio", server_.Address("/vazio.xml")},       {"Defeito", server_.Address("/defeito.xml")},
      {"Pagina", server_.Address("/pagina.html")},    {"Sumiu", server_.Address("/sumiu.xml")},
      {"Mudou", server_.Address("/mudou.xml")},
      {"Desligado", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/desligado.xml"},
      {"Expirado", "https://localhost:" + std::to_string(expired_.Port()) + "/noticias.xml"},
      {"Parado", silent_.Address("/parado.xml")},
      {"Site", server_.Address("/site/index.html")},
      {"Artigo", server_.Address("/artigo.xml")},
    };
    for (const auto& [name, address] : channels) index += std::string(name) + "=" + address + "\n";
    WriteFileTo(dir_ + "/config/korale/parlume.ini", index);
    // The stand-in browsers write one line per start: each argument in <>.
    for (const char* name : {"nav", "lynx", "xdg-open"}) {
      std::string path = dir_ + "/bin/" + name;
      // With no arguments the script writes only the newline, so Launches returns {""}; that is
      // how an item without a link shows up.
      WriteFileTo(path, "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done >> '" + dir_ + "/args'\necho >> '" +
                            dir_ + "/args'\n");
      // Owner-only permissions still include execute, which is all PATH lookup and NAVEGADOR need.
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Settings(const std::string& utf8_ini) {
    // KORALE.INI is written in CP1252, while parlume.ini is written as UTF-8 text.
    WriteFileTo(dir_ + "/config/korale/KORALE.INI", korale::Utf8ToCp1252(utf8_ini));
  }

  int Run(const std::string& keys) {
    WriteFileTo(dir_ + "/keys", keys);
    // The args file is removed so that Launches shows only the browsers started by this run.
    std::filesystem::remove(dir_ + "/args");
    // Each run is a first visit, with nothing called new: what the program
    // remembers between runs is the news memory test's.
    std::filesystem::remove_all(dir_ + "/state");
    // The program starts in the test folder, so nothing it finds through the working directory
    // points back at the build.
    std::filesystem::current_path(dir_);
    const char* path = std::getenv("PATH");
    return testing_support::RunProgram(
        {std::string(BIN_DIR) + "/parlume"},
        {"XDG_CONFIG_HOME=" + dir_ + "/config", "KORALE_VIEW=headless", "KORALE_AUDIO=null",
         "KORALE_KEYS=" + dir_ + "/keys", "KORALE_SCREEN=" + dir_ + "/screen", "KORALE_TRACE=" + dir_ + "/trace",
         // Dates are spoken in the user's time: three hours behind UTC here.
         "TZ=<-03>3",
         "PATH=" + dir_ + "/bin:" + (path ? path : "/usr/bin:/bin")});
  }
  std::vector<std::string> Screen() { return ReadLines(dir_ + "/screen"); }
  // The screen's rows that hold something, without the blanks in front.
  std::vector<std::string> Filled() {
    std::vector<std::string> rows;
    for (std::string row : Screen()) {
      row.erase(0, row.find_first_not_of(' '));
      if (!row.empty()) rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Trace() { return ReadLines(dir_ + "/trace"); }
  // The stand-in browsers' starts, one line each.
  std::vector<std::string> Launches() { return ReadLines(dir_ + "/args"); }

  static net_testing::Handler Routes() {
    // Built once and shared by server_ and expired_, so the HTTPS channel serves the same feed as
    // Noticias.
    static const std::map<std::string, std::string> routes = {
      {"/noticias.xml", "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n" + Fixture("noticias.xml")},
      {"/simples.xml", "HTTP/1.0 200 OK\r\n\r\n" + Fixture("simples.xml")},
      {"/vazio.xml", "HTTP/1.0 200 OK\r\n\r\n" + Fixture("vazio.xml")},
      {"/defeito.xml", "HTTP/1.0 200 OK\r\n\r\n" + Fixture("defeito.xml")},
      {"/artigo.xml", "HTTP/1.0 200 OK\r\n\r\n" + Fixture("artigo.xml")},
      {"/pagina.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + Fixture("pagina.html")},
      {"/mudou.xml", "HTTP/1.0 301 Moved Permanently\r\nLocation: /noticias.xml\r\n\r\n"},
      // A site's page that announces its feeds, the first one relative.
      {"/site/index.html",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html><html><head><title>Serra</title>"
       "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Not\xC3\xAD" "cias\" href=\"../noticias.xml\">"
       "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"/simples.xml\"></head><body>Serra</body></html>"},
    };
    // Takes the path between the first and second blanks of the request line: "GET /vazio.xml
    // HTTP/1.0" gives "/vazio.xml". Any path not listed gets a 404, which is how Sumiu fails.
    return [](net_testing::Peer& peer) {
      size_t start = peer.request.find(' ') + 1;
      std::string path = peer.request.substr(start, peer.request.find(' ', start) - start);
      auto route = routes.find(path);
      peer.Send(route != routes.end() ? route->second : "HTTP/1.0 404 Not Found\r\n\r\nnada aqui");
    };
  }

  net_testing::TestServer server_{Routes()};
  // Serves the same routes with the expired certificate from net_testing::Certificates(), so
  // loading it must fail on the certificate.
  net_testing::TestServer expired_{Routes(), &net_testing::Certificates().expired};
  // Holds every request without a word until the test ends.
  net_testing::TestServer silent_{[](net_testing::Peer& peer) { peer.WaitForClose(); }};
  std::string dir_;
};

TEST_F(ReadingJourney, ChannelMenuListsTheCategoryInFileOrder) {
  // Option N and the only category; the script runs out at the channel menu, so that is what the
  // screen shows.
  EXPECT_EQ(Run("N<ENTER>"), 0);
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(screen[0], "Parlume - Serra");
  EXPECT_EQ(screen[2], "Escolha o canal desejado e aperte enter");
  // Rows 3 to 12 are the channel menu's ten visible entries; Site and Artigo, the eleventh and
  // twelfth channels, are not among them.
  std::vector<std::string> menu(screen.begin() + 3, screen.begin() + 13);
  for (std::string& row : menu) row = row.substr(row.find_first_not_of(' '), row.find_last_not_of(' ') + 1);
  EXPECT_EQ(menu, (std::vector<std::string>{"Noticias", "Simples", "Vazio", "Defeito", "Pagina", "Sumiu",
                                            "Mudou", "Desligado", "Expirado", "Parado"}));
  EXPECT_TRUE(HeardInOrder(Trace(), {"play PLSELNAV", "say Serra", "play PLESCCAN", "say Noticias"}));
}

TEST_F(ReadingJourney, FirstPassSpeaksTheHintAndTheArrowsSpeakTitles) {
  // DOWN then UP comes back to the first title. The hint is heard once, before the first title,
  // and the feed is fetched only once.
  EXPECT_EQ(Run(Open(Noticias) + "<DOWN><UP>"), 0);
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(screen[0], "Parlume - Serra - Noticias");
  EXPECT_EQ(screen[1], "");
  EXPECT_EQ(screen[2], "Folheie os sites com as setas, F1 ajuda.");
  EXPECT_EQ(screen[3], "Chuva forte em Petrópolis");
  EXPECT_EQ(screen[4], "Vacinação começa segunda");
  EXPECT_EQ(screen[5], "Feira de livros abre hoje");
  EXPECT_TRUE(HeardInOrder(Trace(), {"play PLESCCAN", "say Noticias", "play PLFOLSIT", "say Chuva forte em Petrópolis",
                                     "say Vacinação começa segunda", "say Chuva forte em Petrópolis"}));
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/noticias.xml"});
}

// Each screen ends with the form waiting on its first field, when the script runs out.
TEST_F(ReadingJourney, DetailScreensShowTheFieldsTheRecordHas) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> rows;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
    {"channel with a language and a validity", Open(Noticias) + "D",
     {"Notícias da Serra", "O que acontece na serra.", "Título Notícias da Serra",
      "Endereço http://serra.example/", "Língua pt-BR", "Validade 60"},
     {"say O que acontece na serra.", "play PLUSESET", "say Título", "say Notícias da Serra"}},
    {"channel with only a title and a link", Open(Simples) + "D",
     {"Canal Simples", "Título Canal Simples", "Endereço http://simples.example/"},
     {"play PLUSESET", "say Título", "say Canal Simples"}},
    {"item without an author", Open(Noticias) + "<DOWN>I",
     {"Vacinação começa segunda", "Postos abrem às oito.", "Título Vacinação começa segunda",
      "Endereço http://serra.example/vacina", "Autor", "Categoria", "Comentário", "Pertinência",
      "Identificação", "Data de publicação", "Data de modificação", "Fonte", "Seção"},
     {"say Vacinação começa segunda", "say Postos abrem às oito.", "play PLUSESET", "say Título"}},
    {"item description converted from HTML", Open(Noticias) + "I",
     {"Chuva forte em Petrópolis", "Defesa Civil & bombeiros em alerta.", "Título Chuva forte em Petrópolis",
      "Endereço http://serra.example/chuva", "Autor Ana Lima", "Categoria Clima", "Comentário", "Pertinência",
      "Identificação", "Data de publicação terça-feira, 12 de março de 2024, 13 horas e 40", "Data de modificação", "Fonte",
      "Seção"},
     {"play PLUSESET", "say Título"}},
  };
  // Each case is a fresh run of the program, so every form starts from its first field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.keys), 0);
    EXPECT_EQ(Filled(), c.rows);
    EXPECT_TRUE(HeardInOrder(Trace(), c.heard));
  }
}

TEST_F(ReadingJourney, DetailFormsWalkTheFieldsAndLeaveOnTheSameItem) {
  // The bare "say" is the empty Autor field. After ESC the list speaks the same item again, not
  // the first one.
  EXPECT_EQ(Run(Open(Noticias) + "<DOWN>I<DOWN><DOWN><ESC>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLUSESET", "say Título", "say Endereço", "say http://serra.example/vacina",
                                   "say Autor", "say", "play PLCNTFOL", "say Vacinação começa segunda"}));
  EXPECT_EQ(Count(trace, "play PLFOLSIT"), 1) << "only the first pass speaks the hint";
  EXPECT_EQ(Screen()[2], "Folheie os sites com as setas, F1 ajuda.") << "later passes write it again";
}

TEST_F(ReadingJourney, KeysTypedDuringTheDescriptionDoNotMoveTheForm) {
  // The DOWN sent with <NOW> must be thrown away, not queued: Endereço, the form's second field,
  // is never spoken.
  EXPECT_EQ(Run(Open(Noticias) + "D<NOW><DOWN>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLUSESET", "say Título", "say Notícias da Serra"}));
  EXPECT_EQ(Count(trace, "say Endereço"), 0);
}

// ESC while the description is heard leaves the details at once; other keys
// typed then are still thrown away.
TEST_F(ReadingJourney, OneEscapeDuringTheDescriptionLeavesTheDetails) {
  for (const char* details : {"I", "D"}) {
    SCOPED_TRACE(details);
    // The 'c' after ESC copies the link of the item that was open, which proves the list came back
    // on the same item.
    EXPECT_EQ(Run(Open(Noticias) + "<DOWN>" + details + "<NOW><DOWN><NOW><ESC>c"), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_TRUE(HeardInOrder(trace, {"play PLCNTFOL", "say Vacinação começa segunda", "clip http://serra.example/vacina"}));
    EXPECT_EQ(Count(trace, "say Endereço"), 0);
  }
}

TEST_F(ReadingJourney, CopyKeysSetTheClipboardAndBrowsingGoesOn) {
  // 'c' copies the link and 'T' copies the title; each copy is followed by PLCNTFOL and the item
  // again.
  EXPECT_EQ(Run(Open(Noticias) + "<DOWN>cT"), 0);
  EXPECT_TRUE(HeardInOrder(Trace(), {"say Vacinação começa segunda", "clip http://serra.example/vacina",
                                     "play PLCNTFOL", "say Vacinação começa segunda", "clip Vacinação começa segunda",
                                     "play PLCNTFOL", "say Vacinação começa segunda"}));
  // An item without a link puts empty text on the clipboard.
  EXPECT_EQ(Run(Open(Simples) + "<DOWN>c"), 0);
  // The bare "clip" line is the empty text put on the clipboard.
  EXPECT_TRUE(HeardInOrder(Trace(), {"say Sem endereço", "clip", "play PLCNTFOL", "say Sem endereço"}));
}

TEST_F(ReadingJourney, OptionKeys) {
  struct Case {
    const char* name;
    std::string keys;  // after the channel is open
    std::vector<std::string> heard;
    std::vector<std::string> not_heard;
  };
  const Case cases[] = {
    {"a letter that is no option", "L", {"play PLOPINV", "play PLCNTFOL", "say Chuva forte em Petrópolis"}, {}},
    {"left arrow", "<LEFT>", {"play PLCNTFOL", "say Chuva forte em Petrópolis"}, {"play PLOPINV"}},
    {"right arrow", "<RIGHT>", {"play PLCNTFOL", "say Chuva forte em Petrópolis"}, {"play PLOPINV"}},
    {"another function key", "<F5>", {"play PLCNTFOL", "say Chuva forte em Petrópolis"}, {"play PLOPINV"}},
    {"F9, fourth entry", "<F9><DOWN><DOWN><DOWN><ENTER>",
     {"play PLOPN01", "play PLOPN02", "play PLOPN04", "play PLOPN05", "say O que acontece na serra.",
      "play PLUSESET"}, {}},
    {"F9, T entry", "<DOWN><F9><END><UP><ENTER>",
     {"play PLAJCN99", "play PLOPN07", "clip Vacinação começa segunda", "play PLCNTFOL"}, {}},
    {"F9 then ESC", "<F9><ESC>", {"play PLOPN01", "play PLFOLTRM", "play PLESCCAN"}, {"play PLCNTFOL"}},
    {"ESC twice", "<ESC><ESC>", {"play PLFOLTRM", "play PLESCCAN", "play PLCATTRM", "play PLOQUE"}, {}},
    {"F1", "<F1>x",
     {"play PLOPCAO", "play PLOPN01", "play PLOPN02", "play PLOPN03", "play PLOPN04", "play PLOPN05", "play PLOPN06",
      "play PLOPN07", "play PLOPN20", "play PLAJCN99", "play PLAPTTEC", "play PLCNTFOL",
      "say Chuva forte em Petrópolis"}, {"play PLOPINV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case opens Noticias first, so each option acts on the first item unless its keys move.
    EXPECT_EQ(Run(Open(Noticias) + c.keys), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_TRUE(HeardInOrder(trace, c.heard));
    for (const std::string& line : c.not_heard) EXPECT_EQ(Count(trace, line), 0) << line;
  }
}

TEST_F(ReadingJourney, EscapeEndsTheCategoryAndReturnsToTheMainMenu) {
  // The three ESCs leave the item list, then the channel menu, then the category. When the script
  // runs out at the main menu, the program prints its closing line.
  EXPECT_EQ(Run(Open(Noticias) + "<ESC><ESC><ESC>"), 0);
  std::vector<std::string> filled = Filled();
  auto ended = std::find(filled.begin(), filled.end(), "Categoria terminada");
  ASSERT_NE(ended, filled.end());
  EXPECT_EQ(std::vector<std::string>(ended + 1, filled.end()),
            (std::vector<std::string>{"Qual sua opção?", "Fim do processamento."}));
}

// In a channel without items, the keys that act on an item have none:
// nothing is copied, started or shown.
TEST_F(ReadingJourney, KeysThatNeedAnItemWithoutOne) {
  const std::string cases[] = {
    Open(Vazio) + "c", Open(Vazio) + "t", Open(Vazio) + "i", Open(Vazio) + "<ENTER>",
    Open(Vazio) + "<F9><DOWN><ENTER>", Open(Vazio) + "<F2>",
  };
  // A browser is set so that any wrongly started browser would leave a line in args.
  Settings("[PARLUME]\nNAVEGADOR=" + dir_ + "/bin/nav\n");
  for (const std::string& keys : cases) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(Run(keys), 0);
    std::vector<std::string> trace = Trace();
    // Each of these keys is refused as an invalid option, and the list comes back.
    EXPECT_TRUE(HeardInOrder(trace, {"play PLFOLSIT", "play PLOPINV", "play PLCNTFOL"}));
    EXPECT_EQ(CountPrefix(trace, "clip"), 0);
    EXPECT_EQ(CountPrefix(trace, "run"), 0);
    EXPECT_EQ(Count(trace, "play PLUSESET"), 0);
    EXPECT_EQ(Count(trace, "play PLLEITUR"), 0);
    EXPECT_TRUE(Launches().empty());
  }
}

// After the beep past the last item (or before the first), the keys act on
// the last (or the first) item, and browsing goes on from it.
TEST_F(ReadingJourney, KeysPastTheEndsActOnTheItemThere) {
  struct Case {
    std::string keys;  // after the channel is open
    std::vector<std::string> heard;
  };
  // END then DOWN, or PGDN, beeps past the last item; UP on the first item beeps before it. The
  // key after the beep must still act on the item there, with no invalid-option sound.
  const Case cases[] = {
    {"<END><DOWN><ENTER>", {"beep", "play PLCHANAV", "play PLCNTFOL", "say Feira de livros abre hoje"}},
    {"<END><DOWN>I", {"beep", "say Entrada gratuita.", "play PLUSESET"}},
    {"<PGDN>C", {"beep", "clip http://serra.example/feira", "play PLCNTFOL", "say Feira de livros abre hoje"}},
    {"<END><DOWN>T", {"clip Feira de livros abre hoje"}},
    {"<END><DOWN><C-ENTER>", {"run xdg-open http://serra.example/feira"}},
    {"<PGDN><F9><ENTER>", {"play PLCHANAV", "say Feira de livros abre hoje"}},
    {"<UP>c", {"beep", "clip http://serra.example/chuva", "play PLCNTFOL", "say Chuva forte em Petrópolis"}},
  };
  Settings("[PARLUME]\nNAVEGADOR=" + dir_ + "/bin/nav\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Run(Open(Noticias) + c.keys), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_TRUE(HeardInOrder(trace, c.heard));
    EXPECT_EQ(Count(trace, "play PLOPINV"), 0);
  }
  // Checked in a run of its own because Launches only shows the last run: ENTER past the end gives
  // the last item's link to NAVEGADOR.
  EXPECT_EQ(Run(Open(Noticias) + "<END><DOWN><ENTER>"), 0);
  EXPECT_EQ(Launches(), std::vector<std::string>{"<http://serra.example/feira>"});
}

TEST_F(ReadingJourney, ChannelDetailsWithoutItems) {
  EXPECT_EQ(Run(Open(Vazio) + "D"), 0);
  EXPECT_EQ(Filled(), (std::vector<std::string>{"Canal Vazio", "Título Canal Vazio", "Endereço http://vazio.example/"}));
}

TEST_F(ReadingJourney, FailingChannelsAreSpokenAndLeadBackToTheChannelMenu) {
  struct Case {
    Channel channel;
    std::vector<std::string> heard;
    std::vector<std::string> not_heard;
  };
  const Case cases[] = {
    {Sumiu, {"play PLNAOCRG", "play PLNAOEXI", "play PLSTATUS", "say 404", "play PLESCCAN"}, {"play PLSITEFO"}},
    // No answer came: its reason alone, no status.
    {Desligado, {"play PLNAOCRG", "play PLRECUSA", "play PLESCCAN"}, {"play PLINTCAI", "play PLSTATUS", "say -1"}},
    {Expirado, {"play PLNAOCRG", "play PLCERTIF", "play PLESCCAN"}, {"play PLINTCAI", "play PLSTATUS", "say -1"}},
    {Pagina, {"play PLRSSINV", "play PLESCCAN"}, {"play PLNAOCRG", "play PLXMLERR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // After a failure the channel menu comes back; the ESC then ends the category, which gives the
    // two PLESCCAN and the PLCATTRM checked below.
    EXPECT_EQ(Run(Open(c.channel) + "<ESC>"), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_TRUE(HeardInOrder(trace, c.heard));
    EXPECT_TRUE(HeardInOrder(trace, {"play PLESCCAN", "play PLESCCAN", "play PLCATTRM"}));
    EXPECT_EQ(Count(trace, "play PLFOLSIT"), 0);
    for (const std::string& line : c.not_heard) EXPECT_EQ(Count(trace, line), 0) << line;
  }
}

// Authorities that hold nothing would refuse every HTTPS channel as a bad
// certificate: the system's are used, and the user hears why once.
TEST_F(ReadingJourney, ATrustSettingThatNamesNothingIsToldAndTheSystemsAuthoritiesUsed) {
  // The folder does not exist, so there are no authorities in it; Expirado still fails on its
  // expired certificate, after the single notice.
  Settings("[KORALE]\nCERTIFICADOS=" + dir_ + "/pasta-que-sumiu\n");
  EXPECT_EQ(Run(Open(Expirado) + "<ESC>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(Count(trace, "play PLCERSIS"), 1);
  EXPECT_TRUE(HeardInOrder(trace, {"play PLCERSIS", "play PLNAOCRG", "play PLCERTIF"}));
}

TEST_F(ReadingJourney, APageThatAnnouncesItsFeedLoadsTheFeedAndOffersToKeepItsAddress) {
  // Kept so that each case starts from the same index, since answering "s" rewrites the Site
  // entry.
  const std::string index = ReadText(dir_ + "/config/korale/parlume.ini");
  const std::string page = server_.Address("/site/index.html");
  const std::string feed = server_.Address("/noticias.xml");
  struct Case {
    const char* answer;
    std::string stored;
  } cases[] = {{"n", page}, {"s", feed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteFileTo(dir_ + "/config/korale/parlume.ini", index);
    // The question about keeping the feed's address comes when the list is left, so the answer
    // follows the first ESC.
    EXPECT_EQ(Run(Open(Site) + "<ESC>" + c.answer + "<ESC><ESC>"), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_TRUE(HeardInOrder(trace, {"play PLRSSACH", "play PLFOLSIT", "say Chuva forte em Petrópolis",
                                     "play PLFOLTRM", "play PLGRVRSS", "play PLESCCAN"}));
    EXPECT_EQ(Count(trace, "play PLRSSINV"), 0);
    EXPECT_EQ(Count(trace, "play PLOK"), std::string(c.answer) == "s" ? 1 : 0);
    std::string now = ReadText(dir_ + "/config/korale/parlume.ini");
    // "n" keeps the page's address and "s" stores the feed found through "../noticias.xml",
    // resolved against /site/.
    EXPECT_NE(now.find("Site=" + c.stored + "\n"), std::string::npos) << now;
  }
}

TEST_F(ReadingJourney, DiscoverPrintsTheFeedsAPageAnnounces) {
  struct Case {
    std::string page;
    int code;
    std::string printed;
  } cases[] = {
      {"/site/index.html", 0, server_.Address("/noticias.xml") + "\n" + server_.Address("/simples.xml") + "\n"},
      {"/pagina.html", 1, ""},
      {"/sumiu.xml", 1, ""},
  };
  for (const Case& c : cases) {
    // The shell sends the tool's standard output to the file and drops its standard error; $0, $1
    // and $2 are the tool, the page and the file.
    EXPECT_EQ(testing_support::RunProgram({"/bin/sh", "-c", "\"$0\" discover \"$1\" > \"$2\" 2>/dev/null",
                                           std::string(BIN_DIR) + "/parlume-tool", server_.Address(c.page),
                                           dir_ + "/found"}),
              c.code)
        << c.page;
    // The feeds come out in page order, the relative one already resolved. A page with no feed
    // link, or a 404, exits with 1 and prints nothing.
    EXPECT_EQ(ReadText(dir_ + "/found"), c.printed) << c.page;
  }
}

TEST_F(ReadingJourney, MovedChannelIsFollowedToItsNewAddress) {
  EXPECT_EQ(Run(Open(Mudou) + "<ESC><ESC>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLFOLSIT", "say Chuva forte em Petrópolis"}));
  EXPECT_EQ(Count(trace, "play PLNAOCRG"), 0);
}

TEST_F(ReadingJourney, EscapeWhileTheChannelLoadsCancelsItAndTheChannelMenuComesBack) {
  // The ESC after <NOW> arrives while Parado's server is still silent, so the load is cancelled,
  // not failed.
  EXPECT_EQ(Run(Open(Parado) + "<NOW><ESC><ESC>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLESCCAN", "play PLCARCAN", "play PLESCCAN", "play PLCATTRM"}));
  EXPECT_EQ(Count(trace, "play PLNAOCRG"), 0);
}

TEST_F(ReadingJourney, FaultyFeedAsksBeforeBrowsing) {
  // The script ends at the question, so the screen shows the feed's address, the fault found, and
  // the question.
  EXPECT_EQ(Run(Open(Defeito)), 0);
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(screen[1], server_.Address("/defeito.xml"));
  EXPECT_EQ(screen[2], "Tag inválida: mascote");
  EXPECT_EQ(screen[3], "");
  EXPECT_EQ(screen[4], "Este RSS não é totalmente compatível com este programa.  Aceito?");
  EXPECT_TRUE(HeardInOrder(Trace(), {"say Tag inválida: mascote", "play PLXMLERR"})) << "the question names the fault";

  struct Case {
    const char* answer;
    bool browsed;
  };
  // Only "s" or "S" accepts. In "<NOW>sn", the s sent with <NOW> must not count as an answer, so
  // the n declines.
  const Case cases[] = {{"s", true}, {"S", true}, {"n", false}, {"<ESC>", false}, {"<NOW>sn", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(Run(Open(Defeito) + c.answer), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_TRUE(HeardInOrder(trace, {"play PLXMLERR"}));
    if (c.browsed) {
      EXPECT_TRUE(HeardInOrder(trace, {"play PLXMLERR", "play PLFOLSIT", "say Notícia aceita"}));
    } else {
      EXPECT_TRUE(HeardInOrder(trace, {"play PLXMLERR", "play PLESCCAN"}));
      EXPECT_EQ(Count(trace, "play PLFOLSIT"), 0);
    }
  }
}

TEST_F(ReadingJourney, EnterStartsTheTalkingBrowserWithTheAddress) {
  struct Case {
    const char* name;
    std::string setting;  // NAVEGADOR
    Channel channel;
    std::vector<std::string> launches;
    bool refused;
  };
  const std::string bin = dir_ + "/bin";
  // A copy of nav in a folder whose name has a blank tests a quoted NAVEGADOR with options after
  // it.
  std::filesystem::create_directories(bin + "/com espaço");
  std::filesystem::copy_file(bin + "/nav", bin + "/com espaço/nav");
  const Case cases[] = {
    {"the program named", bin + "/nav", Noticias, {"<http://serra.example/vacina>"}, false},
    {"lynx by default", "", Noticias, {"<http://serra.example/vacina>"}, false},
    {"a quoted path with options", "\"" + bin + "/com espaço/nav\" -dump -nolist", Noticias,
     {"<-dump><-nolist><http://serra.example/vacina>"}, false},
    {"a program that does not exist", bin + "/nenhum", Noticias, {}, true},
    // A relative link is read against the feed's address, so it can no longer
    // pass for an option.
    {"a relative address that looks like an option", bin + "/nav", Simples,
     {"<" + server_.Address("/-oexecutar=sim") + ">"}, false},
    {"an item without a link", bin + "/nav", Simples, {""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings("[PARLUME]\nNAVEGADOR=" + c.setting + "\n");
    // The second item: in Simples, the one without a link.
    bool second = c.channel == Noticias || c.launches == std::vector<std::string>{""};
    std::string title = c.channel == Noticias ? "say Vacinação começa segunda"
                        : second              ? "say Sem endereço"
                                              : "say Opção escondida";
    EXPECT_EQ(Run(Open(c.channel) + (second ? "<DOWN>" : "") + "<ENTER>"), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_EQ(Launches(), c.launches);
    if (c.refused) {
      // A missing program is said with PLERRNAV, nothing is started, and browsing goes on at the
      // same item.
      EXPECT_TRUE(HeardInOrder(trace, {"play PLCHANAV", "play PLERRNAV", "play PLCNTFOL", title}));
      EXPECT_EQ(CountPrefix(trace, "run"), 0);
    } else {
      EXPECT_TRUE(HeardInOrder(trace, {"play PLCHANAV", "play PLCNTFOL", title}));
      EXPECT_EQ(CountPrefix(trace, "run"), 1);
      EXPECT_EQ(Count(trace, "play PLERRNAV"), 0);
    }
  }
}

TEST_F(ReadingJourney, ControlEnterOpensTheDesktopBrowser) {
  EXPECT_EQ(Run(Open(Noticias) + "<C-ENTER>"), 0);
  EXPECT_EQ(Launches(), std::vector<std::string>{"<http://serra.example/chuva>"});
  EXPECT_TRUE(HeardInOrder(Trace(), {"play PLABNAV", "run xdg-open http://serra.example/chuva", "play PLCNTFOL",
                                     "say Chuva forte em Petrópolis"}));
}

TEST_F(ReadingJourney, ControlEnterOpensARelativeLinkOnTheFeedsSite) {
  EXPECT_EQ(Run(Open(Simples) + "<C-ENTER>"), 0);
  // The item's relative link, read against the feed's address, gives a full address on the
  // loopback server, which is what xdg-open gets.
  const std::string address = server_.Address("/-oexecutar=sim");
  EXPECT_EQ(Launches(), std::vector<std::string>{"<" + address + ">"});
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLABNAV", "run xdg-open " + address, "play PLCNTFOL",
                                   "say Opção escondida"}));
  EXPECT_EQ(Count(trace, "play PLERRNAV"), 0);
}

// The article of the Atom entry that has only content, sentence by sentence.
const char* const kSentences[] = {
  "A prefeitura anunciou ontem um plano de obras para as encostas da cidade.",
  "O plano prevê muros de contenção, drenagem nas ruas mais íngremes e a remoção das famílias que vivem nas "
  "áreas de maior risco, com aluguel social pago por um ano.",
  "Segundo a Defesa Civil, trinta pontos estão em alerta!",
  "As obras começam em setembro.",
  "Quem mora nas encostas deve procurar o posto do bairro.",
  "Há dúvidas?",
};

TEST_F(ReadingJourney, TheArticleReaderReadsBySentenceAndParagraphAndSaysWhereItIs) {
  // The expected lines follow the keys one by one. F2 and the arrows read sentences, ENTER repeats
  // the current one, and C-DOWN goes to the next paragraph. P says "2 de 3", PGDN reads the last
  // paragraph whole, DOWN reads its last sentence and then beeps at the end, and HOME goes back to
  // the first sentence.
  EXPECT_EQ(Run(Open(Artigo) + "<F2><DOWN><DOWN><UP><ENTER><C-DOWN>P<PGDN><DOWN><DOWN><HOME>"), 0);
  const std::string s = "say ";
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLLEITUR", s + kSentences[0], s + kSentences[1], s + kSentences[2],
                                   s + kSentences[1], s + kSentences[1], s + kSentences[3], "play PLPARAGR",
                                   "say 2 de 3", s + kSentences[4] + " " + kSentences[5], s + kSentences[5],
                                   "beep", s + kSentences[0]}));
  // The script ends in the reader: the title, then the first paragraph cut
  // at blanks into rows that fit, with an empty row before the next.
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(screen[0], "Artigo longo");
  std::string joined;
  size_t row = 2;
  for (; row < screen.size() && !screen[row].empty(); ++row) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: "ção" is five bytes but
    // three characters.
    size_t characters = std::count_if(screen[row].begin(), screen[row].end(),
                                      [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; });
    EXPECT_LE(characters, 79u);
    joined += (joined.empty() ? "" : " ") + screen[row];
  }
  // The first paragraph starts at row 2, so a row above 4 means it took at least three rows.
  EXPECT_GT(row, 4u) << "the paragraph takes several rows";
  EXPECT_EQ(joined, std::string(kSentences[0]) + " " + kSentences[1] + " " + kSentences[2]);
  // screen[row] is the empty row after the first paragraph; the next row begins the second
  // paragraph, which holds only the fourth sentence.
  EXPECT_EQ(screen[row + 1], kSentences[3]);
}

TEST_F(ReadingJourney, TheArticleReaderIsReachedFromTheDetailsAndEscapeGoesBackThere) {
  // From the item list: ESC, and browsing goes on at the same item.
  EXPECT_EQ(Run(Open(Artigo) + "<DOWN><F2><ESC>"), 0);
  EXPECT_TRUE(HeardInOrder(Trace(), {"play PLLEITUR", "say Uma nota só.", "play PLCNTFOL", "say Nota curta"}));
  // From the details form, on its second field: the form is back on that field.
  EXPECT_EQ(Run(Open(Artigo) + "I<DOWN><F2><DOWN><ESC>"), 0);
  EXPECT_TRUE(HeardInOrder(Trace(), {"play PLUSESET", "say Endereço", "play PLLEITUR", std::string("say ") + kSentences[1],
                                     "say Endereço", "say http://forum.example/artigo"}));
  std::vector<std::string> filled = Filled();
  EXPECT_NE(std::find(filled.begin(), filled.end(), "Título Artigo longo"), filled.end());
}

// An Atom entry with only content: I writes and speaks its text, no markup,
// the very words the reader shows; Comentário keeps the content as it came.
TEST_F(ReadingJourney, AContentOnlyEntryIsHeardWithoutMarkup) {
  EXPECT_EQ(Run(Open(Artigo) + "I"), 0);
  std::vector<std::string> trace = Trace();
  std::string article = "say ";
  for (const char* sentence : kSentences) article += std::string(sentence) + (sentence == kSentences[5] ? "" : " ");
  EXPECT_TRUE(HeardInOrder(trace, {"play PLFOLSIT", article, "play PLUSESET"}));
  // No line of the trace may hold '<', so neither the screen nor speech carries any markup.
  for (const std::string& line : trace) EXPECT_EQ(line.find('<'), std::string::npos) << line;
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(screen[2], "A prefeitura anunciou ontem um plano de obras para as encostas da cidade. O");
  std::vector<std::string> filled = Filled();
  // The screen cuts Comentário short, but its raw "<p>" shows that the content is kept as it came.
  EXPECT_NE(std::find(filled.begin(), filled.end(), "Comentário <p>A prefeitura anunciou ontem um plano de obras pa"),
            filled.end());
}

TEST_F(ReadingJourney, DatesAreShownAndSpokenInPortuguese) {
  // The keys walk the details form to the publication date, so the date is both spoken and shown.
  EXPECT_EQ(Run(Open(Artigo) + "I<C-DOWN><UP><UP><UP>"), 0);
  EXPECT_TRUE(HeardInOrder(Trace(), {"say Data de publicação", "say quinta-feira, 13 de agosto de 2020, 6 horas e 57"}));
  std::vector<std::string> filled = Filled();
  EXPECT_NE(std::find(filled.begin(), filled.end(),
                      "Data de publicação quinta-feira, 13 de agosto de 2020, 6 horas e 57"),
            filled.end());
  EXPECT_EQ(Run(Open(Artigo) + "D"), 0);
  filled = Filled();
  EXPECT_NE(std::find(filled.begin(), filled.end(), "Data de montagem quinta-feira, 13 de agosto de 2020, 6 horas e 57"),
            filled.end());
}

// The channel menu opens again on the channel last read, and the category
// menu on the category.
TEST_F(ReadingJourney, MenusOpenOnWhatWasReadLast) {
  // ESC returns to the channel menu, which is still on Simples, so ENTER fetches Simples a second
  // time.
  EXPECT_EQ(Run(Open(Simples) + "<ESC><ENTER>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"play PLFOLTRM", "play PLESCCAN", "say Simples", "play PLFOLSIT"}));
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"/simples.xml", "/simples.xml"}));

  WriteFileTo(dir_ + "/config/korale/parlume.ini",
              "[Artes]\nMuseu=" + server_.Address("/simples.xml") + "\n[Serra]\nNoticias=" +
                  server_.Address("/noticias.xml") + "\n");
  // The first category menu starts on Artes. After reading Serra and leaving it, the second N must
  // open the category menu on Serra.
  EXPECT_EQ(Run("N<DOWN><ENTER><ESC>N"), 0);
  trace = Trace();
  auto last_question = std::find(trace.rbegin(), trace.rend(), "play PLSELNAV");
  ASSERT_NE(last_question, trace.rend());
  // The last PLSELNAV must not be the very last line, so that the line after it can be read.
  ASSERT_NE(last_question, trace.rbegin());
  // In a reverse iterator, minus one steps forward in the trace, to the line heard right after the
  // question.
  EXPECT_EQ(*(last_question - 1), "say Serra");
  EXPECT_EQ(Count(trace, "say Artes"), 1) << "only the first menu starts on Artes";
}

// In the channel menu, a letter goes round to the top; a letter no channel
// begins with keeps the channel, and ENTER opens it.
TEST_F(ReadingJourney, MenuLetterSearchWrapsAndNeverLeavesTheMenuEmptyHanded) {
  // END reaches Artigo, the last channel, and 'n' goes round to Noticias at the top.
  EXPECT_EQ(Run("N<ENTER><END>n<ENTER>"), 0);
  EXPECT_TRUE(HeardInOrder(Trace(), {"say Artigo", "say Noticias", "play PLFOLSIT", "say Chuva forte em Petrópolis"}));
  // No channel begins with q or T, so each beeps and the menu stays on Simples, which ENTER opens.
  EXPECT_EQ(Run("N<ENTER><DOWN>qT<ENTER>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"say Simples", "beep", "beep", "play PLFOLSIT"}));
  EXPECT_EQ(server_.Requests().back(), "/simples.xml");
  EXPECT_EQ(Count(trace, "play PLNOVSEC"), 0) << "no letter reaches the main menu";
}

// An accepted channel is not asked about again while its faults stay the
// same; a refused one, or one with other faults, is.
TEST_F(ReadingJourney, TheCompatibilityQuestionIsAskedOnceForTheSameFaults) {
  EXPECT_EQ(Run(Open(Defeito) + "s<ESC><ENTER>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"say Tag inválida: mascote", "play PLXMLERR", "play PLFOLSIT", "play PLESCCAN",
                                   "say Defeito", "play PLFOLSIT", "say Notícia aceita"}));
  // Both opens happen in one run, so accepting is remembered within the run.
  EXPECT_EQ(Count(trace, "play PLXMLERR"), 1);
  EXPECT_EQ(Screen()[2], "Folheie os sites com as setas, F1 ajuda.");

  EXPECT_EQ(Run(Open(Defeito) + "n<ENTER>"), 0);
  // A refusal is not remembered: reopening in the same run asks again.
  EXPECT_EQ(Count(Trace(), "play PLXMLERR"), 2);

  // The second time the feed has another unknown element.
  std::atomic<int> served{0};
  net_testing::TestServer changing{[&](net_testing::Peer& peer) {
    std::string feed = Fixture("defeito.xml");
    // The post-increment sees 0 on the first request, so only later answers have every "mascote"
    // replaced by "bicho", its seven letters at a time.
    if (served++ > 0) {
      for (size_t at; (at = feed.find("mascote")) != std::string::npos;) feed.replace(at, 7, "bicho");
    }
    peer.Send("HTTP/1.0 200 OK\r\n\r\n" + feed);
  }};
  WriteFileTo(dir_ + "/config/korale/parlume.ini", "[Serra]\nMuda=" + changing.Address("/muda.xml") + "\n");
  // The only channel of the only category opens at once. It is accepted, left, and opened again,
  // and the changed fault must bring the question back.
  EXPECT_EQ(Run("N<ENTER><ENTER>s<ESC><ENTER>"), 0);
  trace = Trace();
  EXPECT_TRUE(HeardInOrder(trace, {"say Tag inválida: mascote", "play PLXMLERR", "play PLFOLSIT",
                                   "say Tag inválida: bicho", "play PLXMLERR"}));
  EXPECT_EQ(Count(trace, "play PLXMLERR"), 2);
}

}  // namespace
