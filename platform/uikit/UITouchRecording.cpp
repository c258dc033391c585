#include "platform/uikit/UITouchRecording.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/im_clock.h"
#include "platform/dispatch/run_loop.h"

namespace {
constexpr double kMaxCoordinate = 1e7;
constexpr size_t kMaxSamplesPerTouch = 4096;

bool number(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out) && std::fabs(out) <= kMaxCoordinate;
}

bool integer(const std::string& text, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() + text.size() && errno == 0;
}

bool phaseNamed(const std::string& name, UITouchPhase& phase) {
  static const std::map<std::string, UITouchPhase> phases = {
      {"began", UITouchPhaseBegan}, {"moved", UITouchPhaseMoved},
      {"ended", UITouchPhaseEnded}, {"cancelled", UITouchPhaseCancelled}};
  auto it = phases.find(name);
  if (it == phases.end()) return false;
  phase = it->second;
  return true;
}

// Applies key=value options to a sample (and the touch type).
bool sampleOptions(const std::vector<std::string>& words, size_t from, UITouch::Sample& s, UITouchType* type) {
  for (size_t i = from; i < words.size(); ++i) {
    auto eq = words[i].find('=');
    if (eq == std::string::npos) return false;
    std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
    if (key == "type" && type) {
      if (value == "direct") *type = UITouchTypeDirect;
      else if (value == "pencil") *type = UITouchTypePencil;
      else return false;
      continue;
    }
    long long n = 0;
    double v = 0;
    if (key == "expect" || key == "index") {
      if (!integer(value, n) || n < 0) return false;
      if (key == "expect") s.expectingUpdates = s.estimated = static_cast<unsigned>(n & 15);
      else s.estimationIndex = n;
      continue;
    }
    if (!number(value, v)) return false;
    if (key == "force") s.force = v;
    else if (key == "maxforce") s.maximumForce = v;
    else if (key == "altitude") s.altitude = v;
    else if (key == "azimuth") s.azimuth = v;
    else if (key == "radius") s.majorRadius = v;
    else return false;
  }
  return true;
}

bool point(const std::vector<std::string>& w, size_t i, CGPoint& p) {
  return number(w[i], p.x) && number(w[i + 1], p.y);
}

bool updateOptions(const std::vector<std::string>& words, UITouchInjector::Update& u) {
  std::optional<double> x, y;
  for (size_t i = 3; i < words.size(); ++i) {
    auto eq = words[i].find('=');
    if (eq == std::string::npos) return false;
    std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
    if (key == "still") {
      long long n = 0;
      if (!integer(value, n) || n < 0) return false;
      u.stillEstimated = static_cast<unsigned>(n & 15);
      continue;
    }
    double v = 0;
    if (!number(value, v)) return false;
    if (key == "force") u.force = v;
    else if (key == "altitude") u.altitude = v;
    else if (key == "azimuth") u.azimuth = v;
    else if (key == "x") x = v;
    else if (key == "y") y = v;
    else return false;
  }
  if (x.has_value() != y.has_value()) return false;
  if (x) u.location = CGPointMake(*x, *y);
  return true;
}

bool parseFinger(const std::string& text, int& finger) {
  long long n = 0;
  if (!integer(text, n) || n < 0 || n > 1000) return false;
  finger = static_cast<int>(n);
  return true;
}
}  // namespace

std::optional<UITouchRecording> UITouchRecording::parse(const std::string& text, std::string* error) {
  UITouchRecording rec;
  std::istringstream lines(text);
  std::string line;
  size_t number = 0;
  bool inEvent = false;
  auto fail = [&](const char* why) -> std::optional<UITouchRecording> {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  // Earlier and predicted samples wait for their finger's touch line.
  while (std::getline(lines, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string& verb = w[0];
    if (verb == "event") {
      Step step;
      if (w.size() != 2 || !::number(w[1], step.time)) return fail("event needs a time");
      rec.steps_.push_back(std::move(step));
      inEvent = true;
    } else if (verb == "touch") {
      UITouchInjector::Input input;
      CGPoint p;
      if (!inEvent) return fail("touch outside an event");
      if (w.size() < 5 || !parseFinger(w[1], input.finger) || !phaseNamed(w[2], input.phase) || !point(w, 3, p)) {
        return fail("touch needs a finger, a phase and a position");
      }
      input.sample = UITouchInjector::sampleAt(p, rec.steps_.back().time);
      if (!sampleOptions(w, 5, input.sample, &input.type)) return fail("bad touch option");
      auto& inputs = rec.steps_.back().inputs;
      for (auto& other : inputs) {
        if (other.finger == input.finger) return fail("finger twice in one event");
      }
      inputs.push_back(std::move(input));
    } else if (verb == "coalesced" || verb == "predicted") {
      int finger = 0;
      double t = 0;
      CGPoint p;
      if (!inEvent || w.size() < 5 || !parseFinger(w[1], finger) || !::number(w[2], t) || !point(w, 3, p)) {
        return fail("sample needs an event, a finger, a time and a position");
      }
      UITouch::Sample s = UITouchInjector::sampleAt(p, t);
      if (!sampleOptions(w, 5, s, nullptr)) return fail("bad sample option");
      UITouchInjector::Input* owner = nullptr;
      for (auto& input : rec.steps_.back().inputs) {
        if (input.finger == finger) owner = &input;
      }
      if (!owner) return fail("sample before its finger's touch line");
      auto& list = verb == "coalesced" ? owner->coalesced : owner->predicted;
      if (list.size() >= kMaxSamplesPerTouch) return fail("too many samples");
      list.push_back(s);
    } else if (verb == "update") {
      UITouchInjector::Update u;
      long long index = 0;
      if (w.size() < 3 || !parseFinger(w[1], u.finger) || !integer(w[2], index)) {
        return fail("update needs a finger and an index");
      }
      u.estimationIndex = index;
      if (!updateOptions(w, u)) return fail("bad update option");
      Step step;
      step.time = rec.steps_.empty() ? 0 : rec.steps_.back().time;
      step.updates.push_back(u);
      rec.steps_.push_back(std::move(step));
      inEvent = false;
    } else {
      return fail("unknown directive");
    }
  }
  return rec;
}

std::optional<UITouchRecording> UITouchRecording::load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), error);
}

void UITouchRecording::play(UITouchInjector& injector, bool followClock) const {
  for (auto& step : steps_) {
    if (followClock) {
      double wait = step.time - im_clock_now();
      if (wait > 0) im_run_loop_run_for(wait);
    }
    if (!step.updates.empty()) {
      injector.updateEstimatedProperties(step.updates);
    } else {
      injector.send(step.inputs, step.time);
    }
  }
}
