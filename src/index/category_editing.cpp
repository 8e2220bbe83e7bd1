// Category editing. In the messages a channel is an "item" and its address
// its "conteúdo". Every change goes through the index file operations; a
// change that the file did not take gives the beep where "OK." would be said,
// so the user never hears a change confirmed that was not kept.
#include "index/category_editing.h"

#include <vector>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/form.h"
#include "console/keyboard.h"
#include "console/menu.h"
#include "console/speech.h"
#include "index/channel_index.h"

namespace parlume {

void EditCategory(const std::string& category) {
  SpeakMessage("PLEDICNF", 1);
  int saved_width = korale::formLabelWidth;
  korale::formLabelWidth = 3;
  std::vector<std::string> names = ListChannels(category);
  for (const std::string& name : names) {
    if (static_cast<int>(name.size()) > korale::formLabelWidth) korale::formLabelWidth = static_cast<int>(name.size());
  }
  korale::formLabelWidth += 1;
  korale::FormClear();
  // Sized once: the form keeps pointers to these variables until it ends.
  std::vector<std::string> addresses(names.size()), originals(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    addresses[i] = originals[i] = ChannelAddress(category, names[i]);
    korale::FormAddText("", names[i], addresses[i], 255);
  }
  korale::FormRun(true);
  ClearRowsFrom(3);
  // Only what the user changed is written: an address longer than the form's
  // 254 characters stays whole when it was not touched.
  bool kept = true;
  for (size_t i = 0; i < names.size(); ++i) {
    if (addresses[i] != originals[i]) kept = WriteChannel(category, names[i], addresses[i]) && kept;
  }
  if (!kept) korale::PlayBeep();
  korale::formLabelWidth = saved_width;
  korale::WriteLine();
}

void IncludeChannels(const std::string& category) {
  for (;;) {
    SpeakMessage("PLITEMIN", 1);
    std::string name = korale::ReadLine();
    if (name.empty()) return;
    SpeakMessage("PLITEMCT", 1);
    std::string address = korale::ReadLine();
    if (WriteChannel(category, name, address)) SpeakMessage("PLOK", 2);
    else korale::PlayBeep();
  }
}

void RemoveChannels(const std::string& category) {
  for (;;) {
    SpeakMessage("PLITEMRM", 1);
    std::vector<std::string> names = ListChannels(category);
    korale::MenuCreate(1, korale::ConsoleRow(), 80, static_cast<int>(names.size()), 5);
    for (const std::string& name : names) korale::MenuAdd("", name);
    int position = korale::MenuRun();
    if (position < 1 || position > static_cast<int>(names.size())) return;
    const std::string& name = names[position - 1];
    SpeakMessage("PLCNFRMI", 0);
    korale::WriteAndSpeak(name);
    korale::Write("? ");
    korale::KeyPress answer = korale::GetKey();
    korale::WriteLine();
    if (answer.character == 'S' || answer.character == 's') {
      if (RemoveChannel(category, name)) SpeakMessage("PLOKRM", 2);
      else korale::PlayBeep();
    }
  }
}

void CreateCategory() {
  SpeakMessage("PLNOVSEC", 1);
  std::string name = korale::ReadLine();
  if (name.empty()) return;
  if (AddCategory(name)) SpeakMessage("PLOK", 2);
  else korale::PlayBeep();
}

}  // namespace parlume
