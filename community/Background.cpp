// Templates are read with the typed JSON getters: a reply can never make a
// template that stops the browser.
#include "community/Background.h"

#include "util/json_get.h"

std::shared_ptr<Background> Background::initWithDictionary(const NSAny& element) {
  if (!element.isDictionary()) return nullptr;
  auto b = std::make_shared<Background>();
  b->attribution_ = json_get_string(element, "attribution", "");
  b->downloads_ = json_get_uint64(element, "downloads", 0);
  b->imageUrl_ = json_get_string(element, "imageUrl", "");
  b->templateId_ = json_get_uint64(element, "templateId", 0);
  b->thumb_ = json_get_string(element, "thumbnail", "");
  b->title_ = json_get_string(element, "title", "");
  b->tiled_ = json_get_bool(element, "tiled", false);
  // Nil rather than "" is the default here, so a template without a uuid stays distinct from one
  // whose uuid is empty; the value is handed on in that form to the image delegate.
  b->uuid_ = json_get_string(element, "uuid", nullptr);
  return b;
}

Background::Grouping Background::groupByCategory(const NSAny& backgrounds) {
  Grouping grouping;
  if (!backgrounds.isArray()) return grouping;
  for (size_t i = 0; i < backgrounds.count(); ++i) {
    NSAny element = backgrounds.objectAtIndex(i);
    NSAny category = json_get_string(element, "category", nullptr);
    auto background = initWithDictionary(element);
    // Two cases are skipped: an element that is no dictionary (null background) and one whose
    // category is missing or not text. An empty category text passes and forms a group under "".
    if (!background || !category.isString()) continue;
    grouping[category.string()].push_back(std::move(background));
  }
  return grouping;
}
