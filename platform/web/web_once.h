#pragma once
// A handler that acts on its first call only: decision handlers and panel
// completions are promised to be called once, and a second call (or none,
// when the handler is dropped: then `fallback` is given) must change nothing.
#include <functional>
#include <memory>

template <class Arg>
std::function<void(Arg)> web_once(std::function<void(Arg)> handler, Arg fallback) {
  struct State {
    std::function<void(Arg)> handler;
    Arg fallback{};
    ~State() {
      if (handler) handler(fallback);
    }
  };
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  state->fallback = fallback;
  return [state](Arg value) {
    auto handler = std::move(state->handler);
    state->handler = nullptr;
    if (handler) handler(value);
  };
}
