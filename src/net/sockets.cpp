// SPDX-License-Identifier: GPL-3.0-or-later
// The socket layer over the platform's sockets. Sockets do not block: every
// wait watches the socket and the console's message queue together, so data
// is read the moment it arrives and a key is seen the moment it is pressed,
// and every wait ends at the request's deadline or when its watcher cancels
// it. Reads and writes go through the TLS layer's dispatch, which uses the
// plain calls for every connection without a TLS session.
//
// Several requests may run at once, one on each thread: the request's state
// is thread_local rather than a struct handed along, so that no call of the
// layer changes and a request on the main thread runs as it always has. A
// worker's request never touches the console, the view or the queue: it
// waits on its socket alone, a pulse at a time, and its watcher decides.
#include "net/sockets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/settings.h"
#include "platform/sockets.h"
#include "platform/view.h"
#include "net/tls.h"
#include "net/url.h"

namespace parlume {

std::atomic<int> NetworkWait{20000};

namespace {

constexpr int kDefaultNetworkWait = 20000;
constexpr size_t kHostNameRoom = 128;

thread_local int receiveTimeLimit = 30000;

thread_local NetWatch watch;
thread_local NetStop stopped = NetStop::None;
thread_local NetClock::time_point nextLook;
thread_local ConnectFailure connectFailure = ConnectFailure::None;

ConnectFailure FailureOf(korale::SocketFailure failure) {
  switch (failure) {
    case korale::SocketFailure::NameNotFound:
      return ConnectFailure::NameNotFound;
    case korale::SocketFailure::LookupFailed:
    case korale::SocketFailure::Unreachable:
      return ConnectFailure::NoNetwork;
    case korale::SocketFailure::Refused:
      return ConnectFailure::Refused;
    default:
      return ConnectFailure::Other;
  }
}

ConnectFailure FailureOfSystem() { return FailureOf(korale::LastSocketFailure()); }

uint32_t SystemLookup(const std::string& host, ConnectFailure& failure) {
  uint32_t address = korale::LookUpIPv4(host);
  // The system keeps the reason per thread: it is taken on the lookup's own.
  failure = address != 0 ? ConnectFailure::None : FailureOfSystem();
  return address;
}

std::atomic<NameLookup> nameLookup{nullptr};

// What a lookup's thread and the waiting request share; whichever lets go
// last frees it, so a request that stops waiting leaves nothing dangling.
struct Lookup {
  std::mutex mutex;
  bool done = false;
  uint32_t address = 0;
  ConnectFailure failure = ConnectFailure::Other;
};

// How often the wait for a lookup looks whether it has ended.
constexpr auto kLookupSlice = std::chrono::milliseconds(5);

}  // namespace

bool StartNetwork() { return korale::StartSockets(); }
void StopNetwork() { korale::StopSockets(); }

void SetReceiveTimeLimit(int milliseconds) { receiveTimeLimit = milliseconds; }

NetClock::time_point ReceiveIdleEnd() { return NetClock::now() + std::chrono::milliseconds(receiveTimeLimit); }

void BeginNetWatch(NetWatch new_watch) {
  watch = std::move(new_watch);
  if (watch.pulse_ms <= 0) watch.pulse_ms = 100;
  stopped = NetStop::None;
  nextLook = {};
}

void EndNetWatch() {
  watch = NetWatch{};
  stopped = NetStop::None;
}

NetStop NetStopped() { return stopped; }

bool NetOnWorker() { return watch.worker; }

bool NetWatchAllows() {
  if (stopped != NetStop::None) return false;
  NetClock::time_point now = NetClock::now();
  if (now >= watch.deadline) {
    stopped = NetStop::TimedOut;
    return false;
  }
  if (now < nextLook) return true;
  nextLook = now + std::chrono::milliseconds(watch.pulse_ms);
  // Views that read their input only when asked (the window, a key script)
  // turn it into messages here; the console then queues the keys.
  if (!watch.worker) {
    korale::CurrentView().wait_input(0);
    korale::ConsoleKeyReady();
  }
  if (watch.keep_going && !watch.keep_going()) {
    stopped = NetStop::Cancelled;
    return false;
  }
  return true;
}

WaitEnd AwaitSocket(int handle, bool writing, NetClock::time_point until) {
  for (;;) {
    // Each slice begins with a look at the queue, so a message that ended
    // the last one is handled before the next.
    nextLook = {};
    if (!NetWatchAllows()) return WaitEnd::Stopped;
    NetClock::time_point now = NetClock::now();
    if (now >= until) return WaitEnd::Idle;
    NetClock::time_point end = std::min({until, watch.deadline, now + std::chrono::milliseconds(watch.pulse_ms)});
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    if (watch.worker) {
      if (korale::WaitSocketWithin(handle, writing, left)) return WaitEnd::Ready;
    } else if (korale::WaitSocketOrMessage(handle, writing, left) == korale::SocketWait::Ready) {
      return WaitEnd::Ready;
    }
  }
}

uint32_t ResolveHost(const std::string& host) {
  // The name must fit the lookup's buffer whole: a cut name would reach
  // another host.
  if (host.empty() || host.size() > kHostNameRoom || host.find('\0') != std::string::npos) return 0;
  if (host[0] >= '0' && host[0] <= '9') {
    uint32_t address = 0;
    return korale::ParseIPv4(host, address) ? address : 0;
  }
  auto lookup = std::make_shared<Lookup>();
  NameLookup look = nameLookup.load();
  if (!look) look = SystemLookup;
  std::thread([lookup, look, host] {
    ConnectFailure failure = ConnectFailure::Other;
    uint32_t address = look(host, failure);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->address = address;
    lookup->failure = failure;
    lookup->done = true;
  }).detach();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lookup->mutex);
      if (lookup->done) {
        connectFailure = lookup->failure;
        return lookup->address;
      }
    }
    if (AwaitSocket(-1, false, NetClock::now() + kLookupSlice) == WaitEnd::Stopped) {
      connectFailure = stopped == NetStop::TimedOut ? ConnectFailure::TimedOut : ConnectFailure::Other;
      return 0;
    }
  }
}

void SetNameLookup(NameLookup lookup) { nameLookup = lookup; }

namespace {

// Connects while the console goes on: a host that never answers would
// otherwise hold the program for the system's two minutes.
bool ConnectWithin(int handle, uint32_t address, uint16_t port, int limit_ms) {
  korale::ConnectStart start = korale::StartConnect(handle, address, port);
  if (start == korale::ConnectStart::Connected) return true;
  if (start == korale::ConnectStart::Failed) {
    connectFailure = FailureOfSystem();
    return false;
  }
  WaitEnd end = AwaitSocket(handle, true, NetClock::now() + std::chrono::milliseconds(limit_ms));
  if (end != WaitEnd::Ready) {
    connectFailure = end == WaitEnd::Idle || stopped == NetStop::TimedOut ? ConnectFailure::TimedOut
                                                                          : ConnectFailure::Other;
    return false;
  }
  if (korale::ConnectSucceeded(handle)) return true;
  connectFailure = FailureOfSystem();
  return false;
}

}  // namespace

int OpenConnection(const std::string& host, uint16_t port) {
  connectFailure = ConnectFailure::Other;
  int handle = korale::OpenSocket();
  if (handle < 0) return -1;
  // A name the lookup never saw (too long, not a dotted address) is unknown.
  connectFailure = ConnectFailure::NameNotFound;
  uint32_t address = ResolveHost(host);
  if (address == 0) {
    korale::CloseSocket(handle);
    return -1;
  }
  if (!ConnectWithin(handle, address, port, receiveTimeLimit)) {
    korale::CloseSocket(handle);
    return -1;
  }
  connectFailure = ConnectFailure::None;
  std::string wait = korale::ReadSetting("KORALE", "TIMEOUT_REDE");
  NetworkWait = wait.empty() ? kDefaultNetworkWait : ParseInteger(wait).value_or(kDefaultNetworkWait);
  return handle;
}

ConnectFailure LastConnectFailure() { return connectFailure; }

void CloseConnection(int handle) {
  // The session ends first, while it can still tell the server so.
  if (TlsCarries(handle)) TlsClose();
  korale::CloseSocket(handle);
}

bool ConnectionReadable(int handle) {
  if (TlsPending()) return true;
  bool readable = korale::WaitSocketReadable(handle, std::chrono::microseconds(NetworkWait.load()));
  if (!watch.worker) korale::ConsoleKeyReady();
  return readable;
}

std::unique_ptr<SocketReader> NewSocketReader(int handle) {
  // Not value-initialised: the buffer is written before it is read.
  std::unique_ptr<SocketReader> reader(new SocketReader);
  reader->socket = handle;
  return reader;
}

bool ReaderHasData(SocketReader* reader) {
  if (!reader) return false;
  if (reader->position < reader->length) return true;
  return ConnectionReadable(reader->socket);
}

bool ReaderFillWithin(SocketReader* reader, NetClock::time_point until) {
  reader->position = 0;
  reader->length = 0;
  int n = NetReceiveWithin(reader->socket, reader->buffer, SocketReaderSize, until);
  if (n <= 0) return false;
  reader->length = n;
  return true;
}

bool ReaderFill(SocketReader* reader) { return ReaderFillWithin(reader, ReceiveIdleEnd()); }

bool ReaderGetLine(SocketReader* reader, std::string& line, int seconds, size_t max_length) {
  line.clear();
  if (!reader) return false;
  // The bound belongs to the whole line: arriving bytes do not extend it.
  NetClock::time_point until =
      seconds != 0 ? NetClock::now() + std::chrono::seconds(seconds) : NetClock::time_point::max();
  for (;;) {
    if (reader->position >= reader->length && !ReaderFillWithin(reader, until)) return false;
    const uint8_t* start = reader->buffer + reader->position;
    size_t available = static_cast<size_t>(reader->length - reader->position);
    const void* feed = std::memchr(start, 10, available);
    size_t take = feed ? static_cast<size_t>(static_cast<const uint8_t*>(feed) - start) : available;
    if (line.size() + take > max_length) return false;
    line.append(reinterpret_cast<const char*>(start), take);
    reader->position += static_cast<int>(take);
    if (feed) {
      ++reader->position;
      if (!line.empty() && line.back() == 13) line.pop_back();
      return true;
    }
  }
}

int PlainReceiveWithin(int handle, void* buffer, int size, NetClock::time_point until) {
  for (;;) {
    int n = korale::ReceiveSome(handle, buffer, size);
    if (n != korale::kSocketWouldWait) return n;
    if (AwaitSocket(handle, false, until) != WaitEnd::Ready) return -1;
  }
}

bool PlainSendAll(int handle, const char* data, size_t length) {
  while (length > 0) {
    int n = korale::SendSome(handle, data, static_cast<int>(std::min<size_t>(length, 1 << 20)));
    if (n == korale::kSocketWouldWait) {
      if (AwaitSocket(handle, true, ReceiveIdleEnd()) != WaitEnd::Ready) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace parlume
