// A caller who answers every prompt of the door with Enter until the door
// ends. Works with any caller that has Received, Send, Exited and Wait.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

template <typename Caller>
size_t PromptsShown(Caller& caller) {
  size_t count = 0;
  const std::string& received = caller.Received();
  // The demo's greeting screens end with their own wait for Enter.
  for (std::string_view prompt : {"Pause", "Continue (Y/n)?", "Press Enter."})
    for (size_t at = received.find(prompt); at != std::string::npos; at = received.find(prompt, at + 1))
      ++count;
  return count;
}

// Each Enter is sent once a prompt shows; then the door ends or shows the next.
template <typename Caller>
int AnswerEveryPrompt(Caller& caller) {
  for (int answered = 0; answered < 40 && !caller.Exited(); ++answered) {
    const size_t shown = PromptsShown(caller);
    caller.Send("\r");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!caller.Exited() && PromptsShown(caller) == shown && std::chrono::steady_clock::now() < deadline)
      caller.Wait(20);
  }
  return caller.Wait();
}
