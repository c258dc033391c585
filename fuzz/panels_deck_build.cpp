// Card pages from layouts the community service sends: any JSON builds a
// page (or an empty one), lays it out, digests, takes a card's write-back
// and dumps, on a pad and on a phone, and never stops the program. The
// first byte picks the profile; the rest is the layout. Its popup actions
// look up nothing (no resource lookup is installed).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "panels/IMCardDump.h"
#include "panels/IMDeck.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/UIDeviceProfile.h"
#include "platform/uikit/UIView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    im_set_main_thread();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  UIDeviceProfile::setCurrent(data[0] & 1 ? UIDeviceProfile::phone() : UIDeviceProfile::padPro());
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  NSAny layout = NSJSONSerialization::JSONObjectWithString(text);
  NSAny scope = NSAny::dictionary({
      {"count", 3},
      {"show", 1},
      {"tint", "$accent"},
      {"brush", NSAny::dictionary({{"size", 4}})},
      {"items", NSAny::array({NSAny::dictionary({{"value", 1}})})},
  });
  auto host = UIView::make(CGRectMake(0, 0, 400, 600));
  auto deck = IMDeck::initWithJson(layout, scope, host);
  host->layoutIfNeeded();
  deck->digest();
  deck->update("{{brush.size}}", 5);
  deck->update("{{items[0].value}}", 2);
  deck->updateLayout();
  host->layoutIfNeeded();
  (void)IMCardDumpText(deck->rootView());
  im_run_loop_drain();
  return 0;
}
