// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool: diagnostics and data tools for users and developers, with a
// command line (the program itself reads none).
#include <cstdio>
#include <cstdlib>

#include "platform/tool_console.h"
#include "tools/commands.h"

namespace {

// One table row per subcommand: main matches the first argument against name exactly, and run
// receives only the arguments that follow it.
struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Arguments&);
};

// Usage prints these rows in this order, so a multi-line usage string carries its own newlines and
// indentation to line up under the first column.
constexpr Command kCommands[] = {
  {"setting", "setting SEÇÃO CHAVE   o valor de uma configuração do KORALE.INI, com \"@\" expandido", CommandSetting},
  {"feed", "feed [--count] ARQUIVO [ENDEREÇO]\n"
           "                        o canal como a carga o lê, vindo de ENDEREÇO\n"
           "                        (--count: tipo, itens e falhas)", CommandFeed},
  {"html", "html                  a entrada padrão convertida de HTML em texto", CommandHtml},
  {"get", "get ENDEREÇO          o código e o corpo da resposta a um pedido HTTP(S)", CommandGet},
  {"url", "url ENDEREÇO          as partes de um endereço", CommandUrl},
  {"discover", "discover ENDEREÇO     os canais que uma página anuncia", CommandDiscover},
  {"opml", "opml export           o índice de canais inteiro como documento OPML", CommandOpml},
  {"phonemes", "phonemes TEXTO        a transcrição fonética do tradutor", CommandPhonemes},
  {"words", "words TEXTO           as palavras que se ouvem para o texto", CommandWords},
  {"say", "say TEXTO SAÍDA.wav   o que a fala toca para o texto, num arquivo WAV", CommandSay},
};

// Asked for (--help), the usage is the answer; after a mistake, it is the
// error's explanation.
int Usage(FILE* to, int code) {
  std::fprintf(to, "uso: parlume-tool COMANDO [ARGUMENTOS]\n");
  // Each usage string is printed indented by two spaces, one row per command.
  for (const Command& c : kCommands) std::fprintf(to, "  %s\n", c.usage);
  return code;
}

}  // namespace

// Exits with 2, the same code main gives for a bad command line.
int NotBuiltYet(const char* name) {
  std::fprintf(stderr, "parlume-tool: '%s' ainda não existe nesta versão\n", name);
  return 2;
}

// Both branches replace a variable that is already set rather than keeping its old value.
void SetVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

int main(int argc, char** argv) {
  korale::ShowUtf8InConsole();
  Arguments args = korale::ToolArguments(argc, argv);
  // With no arguments there is nothing to dispatch, so the usage goes to stderr with status 2.
  if (args.empty()) return Usage(stderr, 2);
  if (args[0] == "--help" || args[0] == "-h") return Usage(stdout, 0);
  for (const Command& c : kCommands) {
    // The comparison is exact and case-sensitive, and the command name itself is dropped before
    // run is called.
    if (args[0] == c.name) return c.run(Arguments(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "parlume-tool: comando desconhecido: %s\n", args[0].c_str());
  return Usage(stderr, 2);
}
