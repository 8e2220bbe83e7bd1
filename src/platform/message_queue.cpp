// SPDX-License-Identifier: GPL-3.0-or-later
// The message queue that stands for the Windows one. The program has one
// thread and handles messages only inside its waits; the audio thread posts
// "buffer done" here. A wait blocks in the current view, which turns the user's
// input into messages, until something is queued: no busy spinning.
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/view_support.h"
#include "platform/message_wake.h"


#include <cstdlib>
#include <deque>
#include <mutex>

namespace korale {

namespace {

std::mutex queueMutex;
std::deque<Message> queue;
const View* currentView = &headlessView;
bool keyWait = false;
void (*messageObserver)(const Message&) = nullptr;

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  // Round up so the wait never returns just short of the deadline.
  return static_cast<int>(left) + 1;
}

}  // namespace

bool MessageQueued() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return !queue.empty();
}

void PostQueueMessage(const Message& message) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(message);
  }
  SignalMessageWake();
  currentView->wake();
}

bool PeekQueueMessage(Message& message) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (queue.empty()) return false;
    message = queue.front();
    queue.pop_front();
  }
  if (messageObserver) messageObserver(message);
  return true;
}

void SetMessageObserver(void (*observer)(const Message& message)) { messageObserver = observer; }

// A wake left over from messages already taken must not end a wait: clear it,
// then look at the queue once more before blocking.
void WaitQueueMessage() {
  while (!MessageQueued()) {
    DrainMessageWake();
    if (!MessageQueued()) currentView->wait_input(-1);
  }
}

void WaitQueueMessageUntil(std::chrono::steady_clock::time_point deadline) {
  while (!MessageQueued()) {
    int left = MillisecondsUntil(deadline);
    if (left == 0) return;
    DrainMessageWake();
    if (!MessageQueued()) currentView->wait_input(left);
  }
}

void SleepMilliseconds(int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Input keeps arriving as queued messages; they are handled after the sleep.
  for (int left; (left = MillisecondsUntil(deadline)) > 0;) {
    DrainMessageWake();
    currentView->wait_input(left);
  }
}

const View& ChooseView(const std::string& interface_setting) {
  const char* forced = std::getenv("KORALE_VIEW");
  std::string choice = forced && *forced ? forced : "";
  if (choice.empty()) {
    std::string setting = FoldCase(interface_setting);
    if (setting == "TERMINAL") choice = "terminal";
    else if (setting == "JANELA") choice = "window";
  }
  if (choice.empty()) {
    if (TerminalAtHand()) choice = "terminal";
    else if (DesktopAtHand()) choice = "window";
    else choice = "headless";
  }
  if (choice == "terminal") return terminalView;
  if (choice == "window" || choice == "janela") return windowView;
  return headlessView;
}

const View& CurrentView() { return *currentView; }
void SetCurrentView(const View& view) { currentView = &view; }

void SetKeyWait(bool waiting) { keyWait = waiting; }
bool KeyWaitActive() { return keyWait; }

}  // namespace korale
