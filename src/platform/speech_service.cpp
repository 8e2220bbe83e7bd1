// The desktop's speech service, speech-dispatcher, standing where SAPI 5 is on
// Windows. It speaks on its own; whether it is still speaking is learnt from
// its begin, end and cancel notices, which arrive on the library's thread.
#include "platform/platform.h"

#include <speech-dispatcher/libspeechd.h>

#include <algorithm>
#include <atomic>

namespace korale {

namespace {

SPDConnection* connection = nullptr;
// The last message handed over, and the last one the service finished.
std::atomic<size_t> lastSaid{0};
std::atomic<size_t> lastEnded{0};

void Finished(size_t message, size_t, SPDNotificationType) {
  lastEnded = message;
  PostMessage(Message{MessageKind::Wake});
}

}  // namespace

bool SpeechServiceOpen(int voice_type, int rate, int pitch, const std::string& language) {
  if (connection) return true;
  char* error = nullptr;
  SPDConnectionAddress* address = spd_get_default_address(&error);
  free(error);
  error = nullptr;
  if (!address) return false;
  // No autospawn: a desktop without the service answers at once.
  connection = spd_open2("korale", "speech", nullptr, SPD_MODE_THREADED, address, 0, &error);
  SPDConnectionAddress__free(address);
  free(error);
  if (!connection) return false;
  connection->callback_end = Finished;
  connection->callback_cancel = Finished;
  spd_set_notification_on(connection, SPD_END);
  spd_set_notification_on(connection, SPD_CANCEL);
  spd_set_language(connection, language.c_str());
  spd_set_voice_rate(connection, std::clamp(rate, -100, 100));
  spd_set_voice_pitch(connection, std::clamp(pitch, -100, 100));
  if (voice_type >= SPD_MALE1 && voice_type <= SPD_CHILD_FEMALE) {
    spd_set_voice_type(connection, static_cast<SPDVoiceType>(voice_type));
  }
  lastSaid = lastEnded = 0;
  return true;
}

bool SpeechServiceSay(const std::string& utf8) {
  if (!connection) return false;
  int id = spd_say(connection, SPD_TEXT, utf8.c_str());
  if (id <= 0) return false;
  lastSaid = static_cast<size_t>(id);
  return true;
}

bool SpeechServiceSpeaking() { return connection && lastSaid != 0 && lastEnded < lastSaid; }

void SpeechServiceStop() {
  if (connection) spd_cancel(connection);
  lastEnded = lastSaid.load();
}

void SpeechServiceClose() {
  if (!connection) return;
  spd_close(connection);
  connection = nullptr;
}

}  // namespace korale
