// The shortcut strip from outside: the file a change writes back, read by
// Python's json (every entry kept, compact), and the strip as a person
// sees it on a tablet, vertical and horizontal with a highlighted slot,
// then with its editor's preset grid opened by a finger held on a slot.
// PIL opens the pictures and finds the strip, the highlight and the popover.
#include <cstdio>

#include "desktop/IMShortcutCollectionController.h"
#include "desktop/IMShortcutTableController.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/desktop/shortcut_fixture.h"
#include "tests/support/test_support.h"

namespace shortcut_panel_png_test {
namespace {

using shortcut_fixture::ShortcutScreenTest;

// Drives the shortcut strip through its editor and by injected touches, then lets Python judge the
// stored JSON and the window's pictures. One test changes a single entry on a phone that shows
// half of the list; the other photographs the strip upright, lying flat and with its editor open.
// Both set panel_ before they use choose, which acts on whichever page is on top of the editor, so
// successive calls walk down the pages. The positions measured in the second test go to Python
// with the pictures, since its crops are counted from them.
class ShortcutPanelPngTest : public ShortcutScreenTest {
 protected:
  std::string write(const std::string& name) {
    // Frames changed since the last pass would otherwise be drawn at their old places.
    window_->layoutIfNeeded();
    const std::string path = inkmoor_test::outputPath("shortcut-panel-" + name + ".png");
    EXPECT_TRUE(UIViewWritePNG(window_, path));
    return path;
  }
  void choose(long row) {
    auto list = std::dynamic_pointer_cast<IMShortcutTableController>(panel_->editor()->topViewController());
    ASSERT_TRUE(list);
    list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath::indexPathForRow(row, 0));
    im_run_loop_run_for(0.4);  // the push animation holds the old page until it ends
  }
  // Gives decimal channels such as "255,128,0", rounded to the nearest step (0.5 becomes 128).
  // There must be no spaces in it, because the Python arguments are separated by spaces.
  static std::string hex(const std::shared_ptr<UIColor>& color) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    color->getRed(&r, &g, &b, &a);
    char out[16];
    std::snprintf(out, sizeof out, "%d,%d,%d", int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5));
    return out;
  }
  std::shared_ptr<IMShortcutPanel> panel_;
};

TEST_F(ShortcutPanelPngTest, TenEntriesOnAPhoneAreAllWrittenBackAfterAChange) {
  // The labels run from U0 to U9, so an entry that is lost, moved or overwritten can be told from
  // its neighbours.
  std::string stored = "[";
  for (int i = 0; i < 10; ++i)
    stored += std::string(i ? "," : "") + R"({"command":"undo","icon":"icons_menu_undo","label":"U)" +
              std::to_string(i) + "\"}";
  writeShortcuts(stored + "]");
  show(false, CGSizeMake(390, 844));
  panel_ = openPanel();
  ASSERT_EQ(panel_->slotCount(), 5);
  EXPECT_EQ(panel_->shortcuts().count(), 10u);
  EXPECT_EQ(panel_->labels()[4]->text(), "U4");
  // The change is made in slot 2 of the five that show. The entries U5 to U9 have no slot on this
  // screen and must still be in the file afterwards.
  panel_->openEditor(2);
  choose(8);  // "Tool blend modes"
  choose(0);  // "Over"
  std::string out;
  EXPECT_EQ(inkmoor_test::runPython(R"(
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
assert "\n" not in text and ", " not in text and ": " not in text, text   # compact
slots = json.loads(text)
assert len(slots) == 10, len(slots)
assert slots[2] == {"command": "blend-over", "icon": "icon_blend", "label": "Over"}, slots[2]
for i in (0, 1, 3, 4, 5, 6, 7, 8, 9):
    assert slots[i] == {"command": "undo", "icon": "icons_menu_undo", "label": "U%d" % i}, (i, slots[i])
print("ok")
)",
                                    shortcutsPath(), &out),
            0)
      << out;
}

TEST_F(ShortcutPanelPngTest, TheStripVerticalAndHorizontalAndItsPresetGrid) {
  // The shipped brushes as the user's own, so the grid shows their shapes.
  const std::filesystem::path shipped = std::filesystem::path(ToolPresets::builtInPresetPathForTool("Brush"));
  const std::filesystem::path own = std::filesystem::path(Util::getPrivateDocsDir()) / "Presets" / "Brush";
  std::filesystem::create_directories(own);
  // Counted while copying, so the grid's size can be checked below whatever number of presets is
  // shipped.
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
    std::filesystem::copy(entry.path(), own / entry.path().filename(), std::filesystem::copy_options::recursive);
    ++count;
  }
  // The files were copied behind the preset cache's back, so a list cached earlier would not have
  // them.
  ToolPresets::cacheInvalidatePresetsForTool("Brush");
  show(true, CGSizeMake(1024, 768));
  panel_ = openPanel();
  auto canvas = screen_->sketchView();
  canvas->setTool(0);  // slot 1 (Brush) lights up
  canvas->setToolBlend(0);
  // The test changes the tool on the canvas directly and tells the panel itself, so the highlight
  // is up to date for the check and the picture.
  panel_->onToolChange();
  ASSERT_TRUE(panel_->isHighlighted(1));
  const CGRect vertical = panel_->frame();
  const std::string upright = write("vertical");

  // A finger drags the strip up and to the right until it turns at the top.
  {
    UITouchInjector finger(window_);
    CGPoint at = CGPointMake(vertical.origin.x + 24, vertical.origin.y + 20);
    finger.down(1, at, 1.0);
    // Twenty steps carry the finger 300 points to the right and up to 200 points up, with y held
    // at 50 once it gets there. The touch times are given by hand, 0.01 apart.
    for (int step = 1; step <= 20; ++step) {
      at = CGPointMake(at.x + 15, std::max<CGFloat>(at.y - 10, 50));
      finger.move(1, at, 1.0 + step * 0.01);
    }
    finger.up(1, at, 1.5);
  }
  ASSERT_TRUE(panel_->isHorizontal());
  const CGRect across = panel_->frame();
  EXPECT_EQ(across.origin.y, 44);  // snapped under the toolbar
  const std::string turned = write("horizontal");

  // A finger held on slot 5 opens the editor beside it.
  panel_->setFrame(vertical);
  panel_->layoutIfNeeded();
  auto icon = panel_->icons()[5];
  // The middle of a 48 point icon in window coordinates. Python uses the same point to find the
  // popover and its arrow.
  const CGPoint at = icon->convertPointToView(CGPointMake(24, 24), nullptr);
  UITouchInjector finger(window_);
  finger.down(1, at, 1.0);
  // The finger stays down while the loop runs; lifting it earlier would make this a tap instead of
  // a hold.
  ASSERT_TRUE(im_run_loop_run_until([&] { return panel_->editor() != nullptr; }, 10));
  finger.up(1, at, 2.0);
  im_run_loop_run_for(0.3);
  choose(1);  // "Presets: Brush"
  auto grid = std::dynamic_pointer_cast<IMShortcutCollectionController>(panel_->editor()->topViewController());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->presets().size(), count);
  // The thumbnails have to be finished first, then the loop gets time to bring them into the grid
  // before the picture is taken.
  ToolPreset::waitForThumbnails();
  im_run_loop_run_for(0.3);
  const std::string editor = write("editor");

  std::string out;
  char geometry[160];
  std::snprintf(geometry, sizeof geometry, "%g %g %g %g %g %g", vertical.origin.x, vertical.origin.y, across.origin.x,
                across.origin.y, at.x, at.y);
  // Upright, slots are 54 points apart, so slot 1 begins 54 below the strip's top and slot 3
  // begins 162 below; lying flat, they are 48 apart. A pixel counts as accent when its three
  // channel differences add up to less than 24. The popover check samples every 8 pixels, at most
  // 50 rows of 38, and wants more than 300 of them changed.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
up, across, editor = (Image.open(p).convert("RGB") for p in sys.argv[1:4])
accent = tuple(int(v) for v in sys.argv[4].split(","))
vx, vy, hx, hy, ax, ay = (float(v) for v in sys.argv[5:11])
assert up.size == across.size == editor.size == (1024, 768)
def near(a, b): return sum(abs(x - y) for x, y in zip(a, b)) < 24
def accent_in(im, box): return sum(1 for p in im.crop(box).getdata() if near(p, accent))
def colours(im, box): return len(set(im.crop(box).getdata()))
# vertical: slot 1 (54 points down) carries the accent, slot 3 does not; icons drawn in every slot
lit = (int(vx) + 2, int(vy) + 54 + 2, int(vx) + 46, int(vy) + 54 + 46)
dark = (int(vx) + 2, int(vy) + 3 * 54 + 2, int(vx) + 46, int(vy) + 3 * 54 + 46)
assert accent_in(up, lit) > 300, accent_in(up, lit)
assert accent_in(up, dark) == 0, accent_in(up, dark)
for i in range(10):
    box = (int(vx) + 8, int(vy) + 54 * i + 8, int(vx) + 40, int(vy) + 54 * i + 40)
    assert colours(up, box) > 2, (i, colours(up, box))
# horizontal: a 480 x 54 strip with slot 1 lit, 48 points along
lit = (int(hx) + 48 + 2, int(hy) + 2, int(hx) + 96 - 2, int(hy) + 46)
assert accent_in(across, lit) > 300, accent_in(across, lit)
assert colours(across, (int(hx) + 5 * 48, int(hy), int(hx) + 10 * 48, int(hy) + 48)) > 4
# the editor: a popover to the right of the pressed slot (its title bar, the grid of shapes)
changed = sum(1 for y in range(int(ay) - 200, int(ay) + 200, 8) for x in range(int(ax) + 40, int(ax) + 340, 8)
              if 0 <= y < 768 and editor.getpixel((x, y)) != up.getpixel((x, y)))
assert changed > 300, changed
# its arrow points at the slot from the strip's right edge
assert editor.getpixel((56, int(ay))) != up.getpixel((56, int(ay)))
print("ok")
)",
                                    upright + " " + turned + " " + editor + " " + hex(IMStyle::color("$accent")) +
                                        " " + geometry,
                                    &out),
            0)
      << out;
}

}  // namespace
}  // namespace shortcut_panel_png_test
