#include "app/InputSamples.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMaxSamples = 1000000;

bool number(const nlohmann::json& obj, const char* key, double* out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return false;
  double v = it->get<double>();
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

float optional01(const nlohmann::json& obj, const char* key, float fallback) {
  double v = fallback;
  if (!number(obj, key, &v)) return fallback;
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

}  // namespace

bool input_sample_parse_line(const std::string& line, InputSample* s) {
  nlohmann::json obj = nlohmann::json::parse(line, nullptr, false);
  if (obj.is_discarded() || !obj.is_object()) return false;
  double x = 0, y = 0, t = 0;
  if (!number(obj, "x", &x) || !number(obj, "y", &y) || !number(obj, "t", &t)) return false;
  if (std::fabs(x) > 1e7 || std::fabs(y) > 1e7) return false;
  s->x = static_cast<float>(x);
  s->y = static_cast<float>(y);
  s->t = t;
  s->pressure = optional01(obj, "pressure", 1);
  s->tilt = optional01(obj, "tilt", 0);
  double azimuth = 0;
  if (number(obj, "azimuth", &azimuth)) s->azimuth = static_cast<float>(azimuth - std::floor(azimuth));
  return true;
}

bool input_samples_parse(const std::string& text, std::vector<InputSample>* samples, std::string* error) {
  samples->clear();
  std::istringstream in(text);
  std::string line;
  for (size_t number_ = 1; std::getline(in, line); ++number_) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    InputSample s;
    bool ok = samples->size() < kMaxSamples && input_sample_parse_line(line, &s) &&
              (samples->empty() || s.t >= samples->back().t);
    if (!ok) {
      samples->clear();
      if (error) *error = "input samples: bad sample on line " + std::to_string(number_);
      return false;
    }
    samples->push_back(s);
  }
  return true;
}

bool input_samples_load(const std::string& path, std::vector<InputSample>* samples, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "input samples: cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  return input_samples_parse(text.str(), samples, error);
}
