// The feed table is constant arrays indexed by feed; the address parser
// tries fixed fragments first, in an order where "/topSketches" comes after
// the two filtered forms that contain it, then the keyed forms.
#include "community/IMTVFeedsTable.h"

#include <array>
#include <charconv>
#include <string_view>

#include "community/IMNetwork.h"

namespace {

// Indexed by feed, like the two arrays below, so the positions in all three must stay in step. The
// null entries are feeds 12 and 13, which rowTitleForFeed reports as having no title.
constexpr std::array<const char*, IMTVFeedsTable::kFeedCount> kRowTitles = {
    "Featured sketches", "Top recent sketches", "All recent sketches", "By your friends", "7 day tops",
    "30 day tops",       "All time tops",       "Recent sketches",     "Top sketches",    "Challenges",
    "Compos",            "Groups",              nullptr,               nullptr};
constexpr std::array<const char*, IMTVFeedsTable::kFeedCount> kPaths = {
    "/featuredSketches", "/recentGallery", "/recentSketches", "", "/topSketches", "/topSketches", "/topSketches",
    "",                  "",               "/challenge",      "/compo",          "/group",       "",  "/tag"};
// These follow "?format=json" in the address, so each one that is not empty starts with "&". They
// are what tells feeds 4, 5 and 6 apart, as those share one path.
constexpr std::array<const char*, IMTVFeedsTable::kFeedCount> kSuffixes = {
    "", "", "", "", "&filter=7", "&filter=30", "", "", "", "", "", "", "", ""};

struct Fragment {
  int64_t feed;
  const char* text;
};
constexpr Fragment kFragments[] = {{3, "/activity"},       {0, "/featuredSketches"},       {1, "/recentGallery"},
                                   {2, "/recentSketches"}, {4, "/topSketches/?filter=7"}, {5, "/topSketches/?filter=30"},
                                   {6, "/topSketches"}};

bool inTable(int64_t feed) { return feed >= 0 && feed < IMTVFeedsTable::kFeedCount; }

// The text right after the first `marker`, or none when it does not occur.
std::optional<std::string_view> after(std::string_view text, std::string_view marker) {
  const size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + marker.size());
}

// A decimal number at the start of `text` that fits T (a sign only where T has one).
template <typename T>
std::optional<T> leadingNumber(std::string_view text) {
  T value{};
  // Parsing stops at the first character that is not a digit, so "123/sketches" gives 123. Text
  // without a leading number, or a number too large for T, gives none.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The text after `marker` up to the first "/" or "?", when it is not empty.
std::optional<std::string> segmentAfter(std::string_view text, std::string_view marker) {
  const auto rest = after(text, marker);
  if (!rest) return std::nullopt;
  // When neither character occurs, find_first_of returns npos and substr keeps the whole rest.
  // After "/tag/", "cats?page=2" gives "cats".
  const std::string_view segment = rest->substr(0, rest->find_first_of("/?"));
  if (segment.empty()) return std::nullopt;
  return std::string(segment);
}

struct Parsed {
  int64_t feed;
  std::optional<std::string> key;
};

// Markers are tried in turn, and one whose key does not parse falls through to the next. Numeric
// keys are rebuilt from the parsed value, so "/user/007" gives feed 12 with key "7". A user id has
// no sign and may take 64 bits; a challenge id has to fit 32.
std::optional<Parsed> parseKeyed(std::string_view text) {
  if (auto rest = after(text, "/user/")) {
    if (auto id = leadingNumber<uint64_t>(*rest)) return Parsed{12, std::to_string(*id)};
  }
  if (auto rest = after(text, "/challenge/")) {
    if (auto id = leadingNumber<int32_t>(*rest)) return Parsed{9, std::to_string(*id)};
  }
  constexpr Fragment kNamed[] = {{10, "/compo/"}, {11, "/group/"}, {13, "/tag/"}};
  for (const Fragment& named : kNamed) {
    if (auto key = segmentAfter(text, named.text)) return Parsed{named.feed, std::move(key)};
  }
  return std::nullopt;
}

}  // namespace

// The feeds named here get a fuller title than their chooser row: feed 7 is "Recent sketches"
// under the "Your sketches" header, but "Your recent sketches" on its own.
std::optional<std::string> IMTVFeedsTable::titleForFeed(int64_t feed) {
  switch (feed) {
    case 2: return "Recent sketches";
    case 3: return "New sketches by your friends";
    case 7: return "Your recent sketches";
    case 8: return "Your top sketches";
    default: return rowTitleForFeed(feed);
  }
}

std::optional<std::string> IMTVFeedsTable::rowTitleForFeed(int64_t feed) {
  // The range check has to come first, as it guards the array index; the null check keeps a null
  // pointer from being made into a string.
  if (!inTable(feed) || !kRowTitles[feed]) return std::nullopt;
  return kRowTitles[feed];
}

std::optional<std::string> IMTVFeedsTable::urlSuffixForFeed(int64_t feed) {
  if (!inTable(feed)) return std::nullopt;
  // A feed in the table without a filter gives an empty string, which is different from none.
  return kSuffixes[feed];
}

// Feed 5, page 2 gives the base plus "/topSketches/2?format=json&filter=30"; feed 10 with key
// "abc", page 1 gives the base plus "/compo/abc/1?format=json". Feeds 12 and 13 return early
// because their page number goes in the query, not the path.
std::string IMTVFeedsTable::urlForFeed(int64_t feed, int32_t page, const std::string& key) {
  const std::string base = IMNetwork::urlStringWithPath("");
  const std::string number = std::to_string(page);
  if (feed == 12) return base + "/user/" + key + "/sketches?sort=recent&page=" + number + "&format=json";
  if (feed == 13) return base + "/tag/" + key + "/sketches?sort=rating&page=" + number + "&format=json";
  if (!inTable(feed)) return base + "/" + number + "?format=json";
  std::string path = kPaths[feed];
  if (feed >= 9 && feed <= 11) path += "/" + key;
  return base + path + "/" + number + "?format=json" + kSuffixes[feed];
}

bool IMTVFeedsTable::parseUrl(const std::string& address, int64_t& feed, std::optional<std::string>& key) {
  std::string_view text = address;
  const std::string base = IMNetwork::urlStringWithPath("");
  // The base is cut off so that its own text cannot match a marker. An address that does not start
  // with it is searched whole.
  if (!base.empty() && text.starts_with(base)) text.remove_prefix(base.size());
  if (text.ends_with('/')) text.remove_suffix(1);
  for (const Fragment& fragment : kFragments) {
    // A fragment counts wherever it occurs, and the fixed ones win over the keyed forms:
    // "/user/5/activity" gives feed 3, not feed 12.
    if (text.find(fragment.text) == std::string_view::npos) continue;
    feed = fragment.feed;
    key.reset();
    return true;
  }
  // The key is a string of its own, so it stays valid after the views into the address are gone.
  auto parsed = parseKeyed(text);
  if (!parsed) return false;
  feed = parsed->feed;
  key = std::move(parsed->key);
  return true;
}
