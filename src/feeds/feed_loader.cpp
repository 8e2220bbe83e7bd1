// Feed loading. Every failure is spoken and answers false, which takes the
// user back to the channel choice; a feed with structure faults is offered
// anyway, after the keys typed while it loaded are thrown away.
#include "feeds/feed_loader.h"

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "feeds/feed_parse.h"
#include "net/http_client.h"
#include "platform/platform.h"

namespace parlume {

bool LoadFeed(const std::string& address, TRss& channel) {
  HttpResult response = HttpGet(address);
  if (response.status == 200) {
    FeedParseResult parsed = ParseFeedBody(std::move(response.body), channel, address);
    if (parsed.kind == FeedKind::None) {
      SpeakMessage("PLRSSINV", 1);
      return false;
    }
    if (parsed.clean) return true;
    // Keys typed while the feed loaded may still sit in the view, which hands
    // input over only when asked; take them in so that the flush drops them.
    korale::CurrentView().wait_input(0);
    korale::FlushKeys();
    korale::WriteLine();
    SpeakMessage("PLXMLERR", 0);
    korale::KeyPress answer = korale::GetKey();
    korale::WriteLine();
    return answer.character == 'S' || answer.character == 's';
  }
  SpeakMessage("PLNAOCRG", 1);
  SpeakMessage("PLSTATUS", 1);
  korale::WriteLineAndSpeak(std::to_string(response.status));
  if (response.status == -1) SpeakMessage("PLINTCAI", 1);
  else if (response.status >= 400) SpeakMessage("PLSITEFO", 1);
  return false;
}

}  // namespace parlume
