#pragma once
// A joining device checks every command of the history it is sent. Most of
// a history is a few kinds of small command whose tables hold only scalars
// and structs, built by one builder: commands of one such kind differ only
// in their values, which the flatbuffers verifier never reads. The checker
// remembers the layout of a few commands that passed the whole check: a
// command of the same length whose layout bytes (the root offset, both
// tables' vtable offsets and vtables, the union tag and the offset to the
// union's table) equal one of theirs takes the verifier through the same
// reads to the same answer, so it passes without the verifier. Anything else
// goes through the whole check (and, if it passes, may become a layout
// remembered), so the answers are those of sk__msg_verify(bytes, length) &&
// sk__history_may_hold(bytes) for every input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

class sk_net_shapes {
 public:
  // `bytes` 8-byte aligned. The layout the command is most likely of is
  // tried here, in the caller's loop; the others, and the whole check, past
  // a call.
  bool verify(const uint8_t* bytes, size_t length) {
    const size_t guess = follows_[last_];
    if (bytes && length && matches(shapes_[guess], bytes, length)) {
      last_ = guess;
      return true;
    }
    return verify_past(guess, bytes, length);
  }

  static constexpr size_t max_bytes = 128;  // longer commands are always checked whole
  static constexpr size_t max_shapes = 8;

 private:
  static constexpr size_t words = max_bytes / 8;
  // A layout as the words of the command that hold layout bytes: each read
  // at its offset (the last one at the command's last 8 bytes, so that no
  // read passes the command), with the bytes it must hold where its mask is
  // all-ones. A command of the length matches when every masked word does.
  struct shape {
    size_t length = 0;  // 0: unused
    size_t count = 0;   // words checked
    std::array<uint8_t, words> at{};
    std::array<uint64_t, words> bytes{};
    std::array<uint64_t, words> layout{};  // all-ones over the layout bytes
  };
  // Unused slots (length 0) match no command of a length.
  static bool matches(const shape& s, const uint8_t* bytes, size_t length) {
    if (s.length != length) return false;
    for (size_t i = 0; i < s.count; ++i) {
      uint64_t word;
      std::memcpy(&word, bytes + s.at[i], sizeof word);
      if ((word ^ s.bytes[i]) & s.layout[i]) return false;
    }
    return true;
  }
  bool verify_past(size_t guess, const uint8_t* bytes, size_t length);  // all but the layout `guess`
  size_t remember(const uint8_t* bytes, size_t length);  // its slot; max_shapes when not kept
  void matched(size_t slot);

  std::array<shape, max_shapes> shapes_{};
  size_t next_ = 0;  // the slot the next layout takes
  // The layout a command matched last, and for each layout the one the
  // command after it matched (kinds tend to come in runs or in turns): the
  // first one tried.
  size_t last_ = 0;
  std::array<uint8_t, max_shapes> follows_{};
};
