// SPDX-License-Identifier: GPL-3.0-or-later
// The message catalogue. The table is written in UTF-8 for the reader and
// turned into the program's Windows-1252 once, at the first lookup.
#include "catalogue/messages.h"

#include <algorithm>
#include <map>

#include "console/console.h"
#include "console/speech.h"
#include "platform/text_conversion.h"

namespace parlume {

namespace {

// One catalogue row: the key used for lookup and as the name of its recordings, and the sentence
// in UTF-8, which is converted only when Catalogue builds the map.
struct Entry {
  const char* key;
  const char* text;
};

// Keys must be unique: the map keeps the first row of a key and quietly drops any later one.
// SpeakMessage also uses each key as the name of a recording, and with "EF_" in front as the name
// of an effect.
constexpr Entry kCatalogue[] = {
  // Start-up and shutdown
  {"PLINIC", "Parlume - versão "},
  {"PLNAOCON", "Seu computador não está conectado à internet."},
  {"PLPROCAN", "Programa cancelado."},
  {"PLFIM", "Fim do processamento."},
  // Main menu, its help and its options menu
  {"PLOQUE", "Qual sua opção? "},
  {"PLOPINV", "Opção inválida"},
  {"PLOPCAO", "As opções são:"},
  {"PLAJCN01", "N - navegar"},
  {"PLAJCN02", "E - editar uma categoria"},
  {"PLAJCN03", "I - incluir item em uma categoria"},
  {"PLAJCN04", "R - remover item de uma categoria"},
  {"PLAJCN05", "C - criar nova categoria"},
  {"PLAJCN06", "A - atualizar a base de notícias via arquivo"},
  {"PLAJCN99", "ESC - terminar"},
  // Category choice
  {"PLSELSEC", "Selecione com as setas a categoria a configurar"},
  {"PLSELNAV", "Selecione com as setas a categoria a navegar."},
  // Category editing
  {"PLEDICNF", "Editore as configurações, ao final tecle ESC."},
  {"PLITEMIN", "Nome do item a incluir"},
  {"PLITEMCT", "Informe o conteúdo deste item"},
  {"PLOK", "OK."},
  {"PLITEMRM", "Escolha com as setas o item a remover"},
  {"PLCNFRMI", "Confirma remoção do item "},
  {"PLOKRM", "Ok, removido"},
  {"PLNOVSEC", "Informe o nome da nova categoria:"},
  // Changes-file import
  {"PLARQMUD", "Informe o nome do arquivo que contém as mudanças:"},
  {"PLARQNEX", "Arquivo não existe"},
  {"PLMODIFA", "Deseja modificar itens anteriormente criados?"},
  {"PLCHINVA", "Chave inválida."},
  // Index file: first start, reading, saving and names it cannot hold
  {"PLINDNOV", "Criei seu índice de canais com uma seleção inicial de notícias."},
  {"PLINDLER", "Não consegui ler o índice de canais. Nada foi alterado."},
  {"PLNAOGRV", "Não consegui gravar o índice de canais. Nada foi alterado."},
  {"PLNOMCAT", "Nome inválido: uma categoria não pode conter o sinal fecha colchete."},
  {"PLNOMITE", "Nome inválido: um item não pode conter o sinal de igual nem começar com abre colchete."},
  {"PLARQINV", "Arquivo inválido: não é um arquivo de texto."},
  {"PLCHINVN", "Mais linhas inválidas: "},
  // Channel choice and item browser
  {"PLESCCAN", "Escolha o canal desejado e aperte enter"},
  {"PLFOLSIT", "Folheie os sites com as setas, F1 ajuda."},
  {"PLFOLTRM", "Folheamento terminado."},
  {"PLCATTRM", "Categoria terminada"},
  {"PLCNTFOL", "Continue folheando."},
  {"PLOPN01", "ENTER - abre a página"},
  {"PLOPN02", "Control ENTER: executa a página com o navegador do Windows"},
  {"PLOPN03", "F2 - lê o texto da notícia, frase a frase"},
  {"PLOPN04", "I  - mostra informações sobre esta página"},
  {"PLOPN05", "D  - mostra detalhes deste canal"},
  {"PLOPN06", "C  - põe o endereço desta página na área de transferência"},
  {"PLOPN07", "T  - põe o título desta página na área de transferência"},
  {"PLOPN20", "F9 - seleciona as opções com as setas"},
  {"PLAPTTEC", "Aperte uma tecla para continuar..."},
  {"PLCANENT", "ENTER - carrega o canal"},
  {"PLCANF05", "F5 - busca as notícias de todos os canais"},
  {"PLBUSCA", "Buscando as notícias de todos os canais. ESC cancela."},
  {"PLNOTICS", "notícias"},
  {"PLNOTIC", "notícia"},
  // Information screens
  {"PLUSESET", "Use as setas, ao final tecle ESC"},
  // Article reader
  {"PLLEITUR", "Leitura da notícia, F1 ajuda."},
  {"PLLEIAJU", "Setas: frase anterior e seguinte. Control setas, Page Up e Page Down: parágrafo. "
               "Home e End: início e fim. Enter: repete a frase. P: posição. ESC: volta."},
  {"PLPARAGR", "Parágrafo "},
  {"PLSEMTXT", "Esta notícia não tem texto."},
  // Browser launch
  {"PLCHANAV", "Chamando navegador."},
  {"PLERRNAV", "Erro ao chamar o navegador"},
  {"PLABNAV", "Abrindo navegador. Acione ALT F4 quando terminar."},
  // Feed parsers
  {"PLFSTART", "Faltou o startTag. Veio "},
  {"PLFEND", "Faltou o endTag. Veio "},
  {"PLTAGINV", "Tag inválida: "},
  // Feed loading
  {"PLNAOCRG", "Não consegui carregar o RSS."},
  {"PLSTATUS", "Status: "},
  {"PLINTCAI", "Internet parece ter caído."},
  {"PLSITEFO", "Site parece estar fora do ar."},
  {"PLNAOEXI", "Esse endereço não existe mais no site."},
  {"PLSEMACE", "O site não permite o acesso."},
  {"PLRSSINV", "Desculpe, mas isso não é um arquivo Rss válido."},
  {"PLXMLERR", "Este RSS não é totalmente compatível com este programa.  Aceito? "},
  {"PLCARCAN", "Carregamento cancelado."},
  {"PLRSSACH", "Este endereço é uma página, mas ela anuncia um RSS. Vou carregá-lo."},
  {"PLGRVRSS", "Deseja gravar no índice o endereço do RSS anunciado pela página?"},
  {"PLCERTIF", "O certificado de segurança do site não é válido."},
  {"PLNOMEIN", "Não encontrei o site: esse nome não existe."},
  {"PLRECUSA", "O site recusou a conexão."},
  {"PLSEMCON", "Não consegui conectar ao site."},
  {"PLSEMRES", "O site não respondeu a tempo."},
  {"PLRESPQB", "A resposta do site veio quebrada ou incompleta."},
  {"PLGRANDE", "A resposta do site é grande demais."},
  {"PLNAOWEB", "O site mandou para um endereço que não é da web."},
  {"PLLERCOP", "Ler a cópia "},
  {"PLMEMINV", "Não consegui abrir a memória das notícias; sigo sem ela."},
  {"PLCERSIS", "A pasta de certificados configurada não existe; uso as do sistema."},
  {"PLMEMGRV", "Não consegui guardar a memória das notícias."},
  {"PLNOVAS", "novas"},
  {"PLNOVA", "nova"},
  {"PLNENHUM", "Nenhuma nova."},
};

// The lambda runs on the first call, and the language runs it only once even with several threads.
// Every text is converted from UTF-8 there, so later lookups never convert again. The map is never
// freed, so it stays valid for messages spoken while static objects are destroyed at exit. The
// std::less<> comparator lets a string_view key be found without building a std::string.
const std::map<std::string, std::string, std::less<>>& Catalogue() {
  static const auto* catalogue = [] {
    auto* map = new std::map<std::string, std::string, std::less<>>;
    for (const Entry& e : kCatalogue) map->emplace(e.key, korale::Utf8ToCp1252(e.text));
    return map;
  }();
  return *catalogue;
}

}  // namespace

// Returns a copy of the converted text. An unknown key is not an error. The fixed prefix is
// converted on each call and the key is appended as it came, so "PLXYZ" gives "--> Mensagem
// inválida: PLXYZ". SpeakMessage then writes and speaks that like any other message.
std::string MessageText(std::string_view key) {
  const auto& catalogue = Catalogue();
  if (auto it = catalogue.find(key); it != catalogue.end()) return it->second;
  return korale::Utf8ToCp1252("--> Mensagem inválida: ") + std::string(key);
}

void SpeakMessage(std::string_view key, int line_ends) {
  std::string text = MessageText(key);
  // A negative count writes nothing. A count of zero writes the text and leaves the cursor after
  // it, as the main prompt "PLOQUE" does. The sentence is spoken in every case.
  if (line_ends >= 0) korale::Write(text);
  for (int i = 0; i < line_ends; ++i) korale::WriteLine();
  // The effect for "PLOK" is "EF_PLOK". It plays first whenever it exists, also when the sentence
  // itself is synthesized.
  std::string effect = "EF_" + std::string(key);
  if (korale::RecordedSoundExists(effect)) korale::PlayRecordedSound(effect);
  // The user's screen reader says the text in the user's own voice.
  if (korale::RecordedSoundExists(key) && !korale::SpeechSaysRecordingsAsText()) korale::PlayRecordedSound(key);
  else korale::Speak(text);
}

// Rows are counted from 1. For a row past 25 nothing is cleared, and the cursor goes to column 1
// of that row clamped to the grid. A row below 1 is cleared as row 1, because ConsoleGoTo clamps
// it there, and ConsoleGoTo also creates the window when none exists yet.
void ClearRowsFrom(int row) {
  for (int r = row; r <= 25; ++r) {
    korale::ConsoleGoTo(1, r);
    korale::ConsoleClearToLineEnd();
  }
  korale::ConsoleGoTo(1, row);
}

}  // namespace parlume
