#pragma once
// The record model of the store stand-in: one entity with typed attributes
// and a to-one "parent" relationship to itself (whose inverse, the
// children, is answered by fetching), plus a version number that the store
// is stamped with. The entity's records are made by a factory so that an
// application class (a subclass of NSManagedObject) comes back from fetches.
//
//   NSManagedObjectModel model{"SaveSlots", 2, {"Slot", {{"folder", NSAttributeType::Boolean}, ...}},
//                              [] { return std::make_shared<Slot>(); }};
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSManagedObject;

enum class NSAttributeType { Boolean, Integer, String, Date };

struct NSAttributeDescription {
  std::string name;
  NSAttributeType type;
};

struct NSEntityDescription {
  std::string name;
  std::vector<NSAttributeDescription> attributes;
};

struct NSManagedObjectModel {
  std::string name;
  int version = 1;
  NSEntityDescription entity;
  std::function<std::shared_ptr<NSManagedObject>()> makeObject;

  const NSAttributeDescription* attribute(const std::string& key) const {
    for (const auto& a : entity.attributes)
      if (a.name == key) return &a;
    return nullptr;
  }
};
