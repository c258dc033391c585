#include "platform/cg/cg_text_engine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_string.h"

namespace cg_text_engine {
namespace {

std::string configPath() { return resourcesDirectory() + "/fontconfig/inkmoor-fonts.conf"; }

std::vector<std::string> readAliases(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::vector<std::string> out;
  for (size_t pos = text.find("<alias"); pos != std::string::npos; pos = text.find("<alias", pos + 1)) {
    size_t open = text.find("<family>", pos), close = text.find("</family>", pos);
    if (open == std::string::npos || close == std::string::npos || close < open) break;
    out.push_back(NSString::lowercaseString(text.substr(open + 8, close - open - 8)));
  }
  return out;
}

struct Engine {
  PangoFontMap* map = nullptr;
  std::vector<std::string> aliases;
  Engine() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::string path = configPath();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcFalse))
      im_log("Text: font configuration %s not loaded", path.c_str());
    aliases = readAliases(path);
    map = pango_cairo_font_map_new();
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    FcConfigDestroy(config);
  }
};

Engine& engine() {
  static Engine* e = new Engine();  // lives for the whole process
  return *e;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock() {
  static auto* m = new std::recursive_mutex();  // never destroyed: fonts may outlive static destruction
  return std::unique_lock<std::recursive_mutex>(*m);
}

PangoFontMap* fontMap() { return engine().map; }
const std::vector<std::string>& aliasFamilies() { return engine().aliases; }

PangoContext* newContext(cairo_t* cr, bool antialias) {
  PangoContext* ctx = pango_font_map_create_context(fontMap());
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(opts, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  pango_cairo_context_set_font_options(ctx, opts);
  cairo_font_options_destroy(opts);
  if (cr) pango_cairo_update_context(cr, ctx);
  return ctx;
}

PangoContext* measureContext() {
  static PangoContext* ctx = newContext();  // lives for the whole process
  return ctx;
}

std::string resourcesDirectory() {
  if (const char* env = std::getenv("INKMOOR_RESOURCES_DIR")) return env;
  if (const char* src = std::getenv("INKMOOR_SOURCE_DIR")) return std::string(src) + "/resources";
  return INKMOOR_RESOURCES_DIR;
}

}  // namespace cg_text_engine

// Pango keeps per-process font caches (its font map lives until exit) that
// the leak checker of sanitizer builds would report at exit; they are not
// leaks of this program. The checker asks for this list by name.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libpango-1.0.so\nleak:libpangocairo-1.0.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
