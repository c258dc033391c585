// The numbered slots are found from their thumbnail files, so the page is
// made without the record library.
#include "Components/WebShare/IMWebResponse.h"

#include "Components/WebShare/IMWebShare.h"
#include "documents/SketchSaveSlots.h"
#include "util/html_text.h"

// Builds the object itself instead of using the base factory, which would make a plain
// IMWebAsyncResponse. The content type is therefore already set when start() hands the block to
// the background queue.
std::shared_ptr<IMWebResponse> IMWebResponse::initWithConnection(const std::shared_ptr<HTTPConnection>& connection) {
  auto response = std::make_shared<IMWebResponse>(connection);
  response->setContentType("text/html; charset=utf-8");
  response->start([](NSBytes& data) {
    // findAllSlotsAndNextAvailable() also reports the next free number through this pointer; the
    // page has no use for it.
    uint32_t next = 0;
    const std::string slotTemplate = IMWebShare::slotTemplate();
    std::string slots;
    for (uint32_t number : SketchSaveSlots::findAllSlotsAndNextAvailable(&next)) {
      std::string slot = slotTemplate;
      html_template_fill(slot, NSAny::dictionary({{"id", std::to_string(number)}}));
      slots += slot;
    }
    std::string page = IMWebShare::pageTemplate();
    html_template_fill(page, NSAny::dictionary({{"slots", slots}}));
    data.assign(page.begin(), page.end());
  });
  return response;
}
