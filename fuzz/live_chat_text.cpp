// Fuzz target: text from the chat page and from the person typing — a
// page title cut for the floater's toolbar and a chat line handed to the
// page's script. A cut title is a prefix that never splits a character; a
// chat script is one call whose argument is a JSON string holding exactly
// the text, with no raw line break that could end the script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "live/IMChatFloater.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string title = IMChatFloater::shortTitle(text);
  if (title != text) {
    IM_ASSERT(title.size() >= 3 && title.compare(title.size() - 3, 3, "...") == 0);
    const std::string kept = title.substr(0, title.size() - 3);
    IM_ASSERT(text.compare(0, kept.size(), kept) == 0);
    if (ns_utf8_is_valid(text)) IM_ASSERT(ns_utf8_is_valid(kept));
  }
  const std::string script = IMChatFloater::chatScript(text);
  IM_ASSERT(script.rfind("window.im_chat(", 0) == 0 && script.back() == ')');
  IM_ASSERT(script.find('\n') == std::string::npos && script.find('\r') == std::string::npos);
  IM_ASSERT(script.find("\xE2\x80\xA8") == std::string::npos && script.find("\xE2\x80\xA9") == std::string::npos);
  if (ns_utf8_is_valid(text)) {
    const NSAny decoded = NSJSONSerialization::JSONObjectWithString("[" + script.substr(15, script.size() - 16) + "]");
    IM_ASSERT(decoded.isArray() && decoded[0].string() == text);
  }
  return 0;
}
