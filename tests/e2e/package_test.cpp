// SPDX-License-Identifier: GPL-3.0-or-later
// The installation and the Debian package, each unpacked in a temporary
// directory far from the build tree: the programs must find their data beside
// themselves and greet the user, and only what a user needs is installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing_support::ReadLines;
using testing_support::ReadText;

struct Output {
  int code = -1;
  std::string text;  // standard output and standard error together
};

// Runs a program (found on PATH) with extra environment variables first, and
// collects what it writes.
Output Capture(const std::vector<std::string>& argv, const std::string& log,
               const std::vector<std::string>& env = {}) {
  int code = testing_support::RunProgram(argv, env, log);
  return {code, ReadText(log)};
}

// Every file under a directory, by its path relative to it.
std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).string());
  }
  return files;
}

// What the build tree's data holds, less the voice pack's build bookkeeping.
std::set<std::string> BuiltData() {
  std::set<std::string> files = FilesUnder(SHARE_DIR);
  files.erase("som/.voicepack");
  files.erase("som/.voicegen-manifest");
  return files;
}

class InstalledTree {
 public:
  explicit InstalledTree(fs::path root) : root_(std::move(root)) {}

  // Starts the installed parlume on the headless view with ESC as the only key,
  // in a directory of its own and with nothing pointing back at the build.
  void ExpectGreeting(const fs::path& prefix) const {
    fs::path run = root_ / "run";
    fs::create_directories(run / "config");
    testing_support::WriteFileTo((run / "keys").string(), "<ESC>");
    fs::current_path(run);
    Output out = Capture({(prefix / "bin/parlume").string()}, (run / "log").string(),
                         {"KORALE_ROOT=", "XDG_CONFIG_HOME=" + (run / "config").string(), "KORALE_VIEW=headless",
                          "KORALE_AUDIO=null", "KORALE_KEYS=" + (run / "keys").string(),
                          "KORALE_SCREEN=" + (run / "screen").string(), "KORALE_TRACE=" + (run / "trace").string()});
    EXPECT_EQ(out.code, 0) << out.text;
    std::vector<std::string> screen = ReadLines((run / "screen").string());
    ASSERT_GE(screen.size(), 7u);
    EXPECT_EQ(screen[0], "Parlume - versão 1.1");
    // The first start copies the installed starter index.
    EXPECT_EQ(screen[2], "Criei seu índice de canais com uma seleção inicial de notícias.");
    EXPECT_EQ(screen[4], "Qual sua opção?");
    EXPECT_EQ(screen[6], "Fim do processamento.");
    EXPECT_TRUE(fs::exists(run / "config/korale/parlume.ini"));
    // The recordings play only when the installed data was found.
    std::vector<std::string> trace = ReadLines((run / "trace").string());
    auto plinic = std::find(trace.begin(), trace.end(), "play PLINIC");
    auto plfim = std::find(trace.begin(), trace.end(), "play PLFIM");
    EXPECT_NE(plinic, trace.end()) << "the greeting's recording is not in " << prefix / "share/korale";
    EXPECT_NE(plfim, trace.end());
    EXPECT_LT(plinic, plfim);
  }

  // The tool reads the translator's rules from the installed data.
  void ExpectToolFindsItsData(const fs::path& prefix) const {
    Output out = Capture({(prefix / "bin/parlume-tool").string(), "phonemes", "boa tarde"},
                         (root_ / "tool.log").string(),
                         {"KORALE_ROOT=", "XDG_CONFIG_HOME=" + (root_ / "run/config").string()});
    EXPECT_EQ(out.code, 0) << out.text;
  }

  // Exactly the two programs, the build's data, the manual pages, the entry,
  // the documents Debian asks for and lintian's overrides.
  void ExpectLayout(const fs::path& prefix) const {
    EXPECT_EQ(FilesUnder(prefix / "bin"), (std::set<std::string>{"parlume", "parlume-tool"}))
        << "test programs, benchmarks and korale-voicegen stay out";
    std::set<std::string> data = BuiltData();
    EXPECT_TRUE(data.count("som/parlume/PLINIC.wav")) << "the voice pack was not built";
    EXPECT_TRUE(data.count("som/difones/regras.rgr"));
    EXPECT_TRUE(data.count("parlume.ini"));
    EXPECT_EQ(FilesUnder(prefix / "share/korale"), data);
    EXPECT_EQ(FilesUnder(prefix / "share/man/man1"),
              (std::set<std::string>{"parlume.1.gz", "parlume-tool.1.gz"}));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/applications/parlume.desktop"));
    EXPECT_EQ(FilesUnder(prefix / "share/doc/parlume"),
              (std::set<std::string>{"copyright", "changelog.gz", "LEIA-ME.md", "LEIA-ME.html", "README.md"}));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/lintian/overrides/parlume"));
  }

  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-package-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override {
    fs::current_path("/");
    fs::remove_all(root_);
  }

  fs::path root_;
};

TEST_F(PackageTest, InstallUnderAnyPrefixWorksFromThere) {
  // A prefix with a blank in it, as a user's home may have.
  fs::path prefix = root_ / "my programs";
  Output out = Capture({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()},
                       (root_ / "install.log").string());
  ASSERT_EQ(out.code, 0) << out.text;
  InstalledTree tree(root_);
  tree.ExpectLayout(prefix);
  tree.ExpectGreeting(prefix);
  tree.ExpectToolFindsItsData(prefix);
}

TEST_F(PackageTest, ManualPagesAreWellFormedPortuguese) {
  fs::path prefix = root_ / "usr";
  ASSERT_EQ(Capture({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()},
                    (root_ / "install.log").string()).code, 0);
  struct Case {
    const char* page;
    std::vector<const char*> mentions;
  };
  const Case cases[] = {
      {"parlume.1.gz", {"NOME", "TECLAS", "ARQUIVOS", "AMBIENTE", "KORALE_VIEW", "KORALE_ROOT", "NAVEGADOR",
                        "share/korale", "Qual sua opção?"}},
      {"parlume-tool.1.gz", {"NOME", "COMANDOS", "feed [--count] ARQUIVO", "get ENDEREÇO", "url ENDEREÇO", "discover ENDEREÇO",
                             "opml export", "setting SEÇÃO",
                             "phonemes TEXTO", "words TEXTO", "say TEXTO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Formatting problems come out on standard error, mixed into the text.
    Output out = Capture({"man", "--warnings", "-E", "UTF-8", "-l", (prefix / "share/man/man1" / c.page).string()},
                         (root_ / "man.log").string(), {"LC_ALL=C.UTF-8", "MANWIDTH=80"});
    EXPECT_EQ(out.code, 0) << out.text;
    EXPECT_THAT(out.text, testing::Not(HasSubstr("warning"))) << out.text;
    for (const char* m : c.mentions) EXPECT_THAT(out.text, HasSubstr(m));
  }
}

// Builds the .deb as a packager would, unpacks it without installing it, and
// starts the program from there.
TEST_F(PackageTest, DebianPackageCarriesAWorkingReader) {
  fs::path out_dir = root_ / "package";
  Output built = Capture({CPACK_COMMAND, "-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake",
                          "-B", out_dir.string()},
                         (root_ / "cpack.log").string());
  ASSERT_EQ(built.code, 0) << built.text;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out_dir)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << built.text;
  EXPECT_EQ(deb.filename().string().rfind("parlume_1.1_", 0), 0u) << deb;

  // The libraries it links (found by dpkg-shlibdeps) or opens, and what it needs besides.
  struct Field {
    const char* name;
    std::vector<const char*> holds;
  };
  const Field fields[] = {
      {"Package", {"parlume"}},
      {"Depends", {"libc6", "libstdc++6", "libespeak-ng1", "libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libssl3",
                   "libspeechd2", "libfontconfig1", "espeak-ng-data"}},
      {"Recommends", {"lynx", "speech-dispatcher", "xdg-utils", "fonts-dejavu-core"}},
  };
  for (const Field& f : fields) {
    Output value = Capture({"dpkg-deb", "-f", deb.string(), f.name}, (root_ / "field.log").string());
    EXPECT_EQ(value.code, 0) << value.text;
    for (const char* wanted : f.holds) EXPECT_THAT(value.text, HasSubstr(wanted)) << f.name;
  }

  fs::path unpacked = root_ / "unpacked";
  Output extracted = Capture({"dpkg-deb", "-x", deb.string(), unpacked.string()}, (root_ / "extract.log").string());
  ASSERT_EQ(extracted.code, 0) << extracted.text;
  fs::path prefix = unpacked / "usr";
  InstalledTree tree(root_);
  tree.ExpectLayout(prefix);
  tree.ExpectGreeting(prefix);
  tree.ExpectToolFindsItsData(prefix);

  fs::path entry = prefix / "share/applications/parlume.desktop";
  Output valid = Capture({"desktop-file-validate", entry.string()}, (root_ / "desktop.log").string());
  EXPECT_EQ(valid.code, 0) << valid.text;
  EXPECT_EQ(valid.text, "") << "hints and warnings too";
  // The command is the package's own program: started without a terminal, it
  // opens its window.
  EXPECT_THAT(ReadText(entry.string()), HasSubstr("\nExec=parlume\n"));

  // Every hint lintian would make for Debian, none left out; an override
  // stands only under a comment that gives its reason.
  Output lint = Capture({"lintian", deb.string()}, (root_ / "lintian.log").string());
  std::string hints;
  for (const std::string& line : ReadLines((root_ / "lintian.log").string())) {
    if (line.find("root privileges") == std::string::npos) hints += line + "\n";
  }
  EXPECT_EQ(hints, "") << "lintian exit code " << lint.code;
  bool reason = false;
  for (const std::string& line : ReadLines((prefix / "share/lintian/overrides/parlume").string())) {
    if (line.rfind("parlume: ", 0) == 0) EXPECT_TRUE(reason) << "no reason given for " << line;
    reason = line.rfind("#", 0) == 0;
  }
}

}  // namespace
