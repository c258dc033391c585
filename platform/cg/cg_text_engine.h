#pragma once
// Shared Pango state of the text system: one font map over the system's
// fontconfig set plus the application's font configuration. Pango calls
// are serialised by one lock.
#include <mutex>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _cairo cairo_t;

namespace cg_text_engine {

std::unique_lock<std::recursive_mutex> lock();
PangoFontMap* fontMap();
// A new context with unhinted metrics (the same sizes at every scale);
// with `cr`, following its matrix. The caller unrefs it.
PangoContext* newContext(cairo_t* cr = nullptr, bool antialias = true);
// One context for measuring, made once and kept (use it under `lock()`;
// never unref it). Same metrics as a new context without `cr`.
PangoContext* measureContext();
// Lower-case alias families declared by the application's configuration.
const std::vector<std::string>& aliasFamilies();
// Folder of the application's resources.
std::string resourcesDirectory();

}  // namespace cg_text_engine
