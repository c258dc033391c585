#pragma once
// Card expressions: the double-brace language that binds a card's texts to
// its page's scope ("Size: {{size|0.0}} px", "{{selected?$accent:$body-bg}}").
// Stateless; nothing is cached. Only the first "{{" and the first "}}" after
// it count. Layouts come from the community service, so every malformed
// expression gives nil instead of stopping the program.
//
//   body   := main ( "|" filter )*
//   main   := left [ "==" right ]        comparison only with exactly one "=="
//   left   := [ "!" ] path [ "?" whenTrue ":" whenFalse ]
//   path   := key ( "." key )*           key = name | name "[" index "]"
//   right  := 'literal' | "literal" | path
//   filter := default:TEXT | crop:N | size:N | number | bytes | 0.0 | 0.1
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/ns_any.h"

class IMCardExpression {
 public:
  // Resizes an image-host address to `points` (times the screen scale),
  // cropped square when `crop`; other addresses come back unchanged. The
  // community client installs it; until then "crop" and "size" change nothing.
  using ImageUrlResizer = std::function<std::string(const std::string& url, int points, bool crop)>;
  static void setImageUrlResizer(ImageUrlResizer resizer);
  // The address through the installed resizer (unchanged without one).
  static std::string resizedImageUrl(const std::string& url, int points, bool crop);

  // True when the text contains "{{"; nil (or any non-string) gives false.
  static bool hasExpression(const NSAny& text);
  static bool hasExpression(std::string_view text);
  // The value at a dotted path: nil when missing, the empty text when an
  // indexed component names a missing entry or one that is not an array.
  static NSAny variableLookup(std::string_view path, const NSAny& scope);
  // nil, a text, or an image, array, colour or view passed through as it is.
  static NSAny evaluate(std::string_view expression, const NSAny& scope);

  // An expression parsed once, for a text evaluated on every refresh of a
  // page. Its results are those of `evaluate`; while the values it reads
  // are the same scalars (same kind, same value) as at its last call, the
  // last result comes back without being formatted and filtered again.
  // Image-host sizes ("crop", "size") are always worked out afresh.
  class Program {
   public:
    explicit Program(std::string expression);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    const std::string& text() const;
    // The result for the scope (kept until the next call).
    const NSAny& evaluate(const NSAny& scope);
    // The result of the last call.
    const NSAny& result() const;
    // Counts the results that differed from the one before (a result that
    // is not a text or a number always counts), so a caller that keeps the
    // count it last saw knows whether anything changed for it.
    uint64_t generation() const;

   private:
    struct State;
    std::unique_ptr<State> state_;
  };
};
