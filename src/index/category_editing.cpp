// SPDX-License-Identifier: GPL-3.0-or-later
// Category editing. In the messages a channel is an "item" and its address
// its "conteúdo". Typed names lose the blanks around them before anything
// else, and a name the file cannot hold is refused with its reason as soon as
// it is typed. A change is confirmed only when the file kept it; otherwise the
// user hears why it was not kept.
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
  korale::ProfileDocument index = ReadIndex();
  std::vector<TChannel> channels = CategoryChannels(index, category);
  for (const TChannel& channel : channels) {
    if (static_cast<int>(channel.name.size()) > korale::formLabelWidth) {
      korale::formLabelWidth = static_cast<int>(channel.name.size());
    }
  }
  korale::formLabelWidth += 1;
  korale::FormClear();
  // Sized once: the form keeps pointers to these variables until it ends.
  std::vector<std::string> addresses(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    addresses[i] = channels[i].address;
    korale::FormAddText("", channels[i].name, addresses[i], 255);
  }
  korale::FormRun(true);
  ClearRowsFrom(3);
  // Only what the user changed is written: an address longer than the form's
  // 254 characters stays whole when it was not touched. The file is read again
  // so that what changed meanwhile is kept, and written once.
  bool changed = false;
  for (size_t i = 0; i < channels.size(); ++i) changed = changed || addresses[i] != channels[i].address;
  if (changed) {
    index = ReadIndex();
    IndexChange change = IndexChange::Kept;
    for (size_t i = 0; i < channels.size() && change == IndexChange::Kept; ++i) {
      if (addresses[i] != channels[i].address) change = SetChannel(index, category, channels[i].name, addresses[i]);
    }
    if (change == IndexChange::Kept) change = SaveIndex(index);
    ReportIndexChange(change);
  }
  korale::formLabelWidth = saved_width;
  korale::WriteLine();
}

void IncludeChannels(const std::string& category) {
  for (;;) {
    SpeakMessage("PLITEMIN", 1);
    std::string name = TrimName(korale::ReadLine());
    if (name.empty()) return;
    if (!ChannelNameStorable(name)) {
      ReportIndexChange(IndexChange::BadChannel);
      continue;
    }
    SpeakMessage("PLITEMCT", 1);
    std::string address = korale::ReadLine();
    if (ReportIndexChange(WriteChannel(category, name, address))) SpeakMessage("PLOK", 2);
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
      if (ReportIndexChange(RemoveChannel(category, name))) SpeakMessage("PLOKRM", 2);
    }
  }
}

void CreateCategory() {
  SpeakMessage("PLNOVSEC", 1);
  std::string name = TrimName(korale::ReadLine());
  if (name.empty()) return;
  if (ReportIndexChange(AddCategory(name))) SpeakMessage("PLOK", 2);
}

}  // namespace parlume
