// Request paths resolved before routing: escapes decoded once, "." and
// ".." resolved, and nothing above the root.
#include <gtest/gtest.h>

#include "platform/net/http_path.h"

namespace {

TEST(HttpPathResolve, DecodesOnceAndResolvesDots) {
  const struct {
    const char* uri;
    const char* path;  // nullptr: no resolution
  } cases[] = {
      {"/", "/"},
      {"", nullptr},
      {"thumb/a.jpg", nullptr},
      {"http://host/a", nullptr},
      {"/thumb/ABC.jpg?size=2#top", "/thumb/ABC.jpg"},
      {"/a//b/./c/", "/a/b/c/"},
      {"/a/b/..", "/a/"},
      {"/a/../../etc/passwd", nullptr},
      {"/../etc/passwd", nullptr},
      {"/%2e%2e/%2e%2e/etc/passwd", nullptr},
      {"/%2E%2E%2Fetc%2Fpasswd", nullptr},
      {"/a/%2e%2e/slots.db", "/slots.db"},
      {"/%252e%252e/x", "/%2e%2e/x"},  // decoded once only
      {"/%74humb/%41.png", "/thumb/A.png"},
      {"/a%00b", nullptr},
      {"/a%2", nullptr},
      {"/a%zz", nullptr},
      {"/caf%C3%A9 1", "/caf\xC3\xA9 1"},
  };
  for (const auto& c : cases) {
    const auto resolved = http_path_resolve(c.uri);
    if (!c.path) {
      EXPECT_FALSE(resolved) << c.uri << " -> " << resolved.value_or("");
    } else {
      EXPECT_EQ(resolved.value_or("(none)"), c.path) << c.uri;
    }
  }
}

TEST(HttpPathResolve, InsideComparesWholeSegments) {
  EXPECT_TRUE(http_path_is_inside("/srv/root/a", "/srv/root"));
  EXPECT_TRUE(http_path_is_inside("/srv/root", "/srv/root/"));
  EXPECT_TRUE(http_path_is_inside("/anything", "/"));
  EXPECT_FALSE(http_path_is_inside("/srv/rootkit/a", "/srv/root"));
  EXPECT_FALSE(http_path_is_inside("/srv", "/srv/root"));
}

}  // namespace
