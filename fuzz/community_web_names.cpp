// Fuzz target: what a community page or server hands the browser as text —
// a download's suggested file name and the texts passed back into page
// scripts. The file name must stay one component of at most 200 bytes
// that cannot climb out of its folder; the script literal must be one
// double-quoted string with no raw quote, line break or "</".
#include <cstddef>
#include <cstdint>
#include <string>

#include "community/IMWebDownload.h"
#include "community/IMWebScript.h"
#include "platform/base/im_assert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = IMWebDownload::safeFileName(text, "download");
  IM_ASSERT(!name.empty() && name.size() <= 200);
  IM_ASSERT(name.find_first_of("/\\") == std::string::npos);
  IM_ASSERT(name[0] != '.' && name[0] != ' ');
  for (unsigned char c : name) IM_ASSERT(c >= 0x20 && c != 0x7f);

  const std::string literal = web_script_string(text);
  IM_ASSERT(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
  IM_ASSERT(literal.find('\n') == std::string::npos && literal.find('\r') == std::string::npos);
  IM_ASSERT(literal.find("</") == std::string::npos);
  IM_ASSERT(literal.find("\xE2\x80\xA8") == std::string::npos && literal.find("\xE2\x80\xA9") == std::string::npos);
  // Every quote inside is escaped: an odd run of backslashes precedes it.
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] != '"') continue;
    size_t slashes = 0;
    while (slashes < i && literal[i - 1 - slashes] == '\\') ++slashes;
    IM_ASSERT(slashes % 2 == 1);
  }
  return 0;
}
