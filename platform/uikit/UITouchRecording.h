#pragma once
// Recorded touches: a text file of touch events that the touch injector
// plays into a window, the input source of the headless application and
// of tests. One directive per line ('#' starts a comment):
//
//   event <time>                                    starts an event
//   touch <finger> <phase> <x> <y> [key=value …]    a finger's change in it
//   coalesced <finger> <time> <x> <y> [key=value …] an earlier sample of that finger
//   predicted <finger> <time> <x> <y> [key=value …] a predicted sample
//   update <finger> <index> [key=value …]           new values for an estimated sample
//
// Phases: began, moved, ended, cancelled. Sample keys: force, maxforce,
// altitude, azimuth (radians), radius, expect (bit set of properties that
// expect updates: force 1, azimuth 2, altitude 4, location 8), index (the
// estimation update index), type (direct or pencil, on began). Update
// keys: force, altitude, azimuth, x and y (together), still (properties
// still expecting updates). Positions are in the window's points.
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UITouchInjector.h"

class UITouchRecording {
 public:
  struct Step {
    double time = 0;
    std::vector<UITouchInjector::Input> inputs;    // an event, or
    std::vector<UITouchInjector::Update> updates;  // an estimated-values update
  };

  // Nothing (and a message naming the line) for malformed text.
  static std::optional<UITouchRecording> parse(const std::string& text, std::string* error = nullptr);
  static std::optional<UITouchRecording> load(const std::string& path, std::string* error = nullptr);

  const std::vector<Step>& steps() const { return steps_; }
  // Sends every step in order. With `followClock` the main run loop runs
  // until each step's time first (a virtual clock moves there), so timers
  // of recognizers fire as they would between real events.
  void play(UITouchInjector& injector, bool followClock = true) const;

 private:
  std::vector<Step> steps_;
};
