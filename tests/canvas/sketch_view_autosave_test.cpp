// The autosave on the virtual clock: when the timer writes, what a failed
// write leaves and how it is retried, and how a load treats the history
// and the attempt counter.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "canvas/SketchTextEditor.h"
#include "canvas/SketchViewSlot.h"
#include "canvas/autosave_list.h"
#include "documents/stats/SketchStats.h"
#include "gpu/im.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UITouch.h"
#include "tests/canvas/sketch_view_autosave_fixture.h"

namespace autosave_test {
namespace {

// Both failure tests compare the whole list of toasts with this text, so the wording must match
// the canvas's toast to the letter and a second toast also fails them.
constexpr const char* kFailedToast = "Autosave failed. Free some storage space to prevent data loss.";

// An editor that ignores every call and never reports a drag. Setting it as the canvas's text
// controller is therefore enough by itself to hold the timer's autosave back.
class ClosedEditor : public SketchTextEditor {
 public:
  void attachTo(const std::shared_ptr<SketchView>&, const std::shared_ptr<IMLayer>&) override {}
  void endEditing() override {}
  void setData(std::shared_ptr<IMLayerTextData>) override {}
  void setUpdateBlock(std::function<void(std::shared_ptr<IMLayerTextData>)>) override {}
  void touchBegin(const std::shared_ptr<UITouch>&, CGPoint) override {}
  void touchMove(const std::shared_ptr<UITouch>&, CGPoint) override {}
  void touchEnd(const std::shared_ptr<UITouch>&, CGPoint) override {}
  void dragCreateBegin(CGPoint) override {}
  bool isDraggingToCreate() const override { return false; }
  void updateSketchTransform() override {}
};

// Keeps the active slot in memory and counts the legacy deletions. It starts on "another", so a
// canvas whose slot is "mine" finds a mismatch to correct.
class Library : public SketchViewSlotLibrary {
 public:
  NSAny activeSlotId() override { return active; }
  void setActiveSlotId(const NSAny& uuid) override { active = uuid; }
  void deleteLegacyAutosave() override { ++legacyDeletes; }
  NSAny active = NSAny::string("another");
  int legacyDeletes = 0;
};

// False for a list that is missing or cannot be read as well as for one that claims no history, so
// a test that needs to tell them apart checks autosaveExists() too.
bool undoHistoryFlag() {
  const auto list = autosave_list_read(SketchView::autosaveFolder() + "/autosave");
  return list && list->undoHistory;
}

// The settings the autosave keeps between saves are serialised again for
// a change of anything they are made of: after each change below, the
// prepared settings are the bytes a fresh serialisation gives.
TEST_F(AutoSaveTest, KeptSettingsFollowEveryChange) {
  SketchView& canvas = *canvas_;
  // The changes add up on one canvas, each row starting from what the rows above left. The two
  // rows with an empty change prepare the settings again with nothing altered, the second time
  // with a text layer present.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"active layer", [&] { canvas.setActiveLayer(2); }},
      {"brush colour", [&] { canvas.setBrushColor(UIColor::colorWithRed(0.2, 0.4, 0.6, 1)); }},
      {"tool", [&] { canvas.setTool(3); }},
      {"mirror mode", [&] { canvas.setMirrorMode(1); }},
      {"shape mode", [&] { canvas.setShapeMode(2); }},
      {"title", [&] { canvas.setTitle("Harbour"); }},
      {"no title", [&] { canvas.setTitle(""); }},
      {"opacity", [&] { canvas.getLayer(1)->setOpacity(0.25f); }},
      {"blend mode", [&] { canvas.getLayer(1)->setBlendMode(5); }},
      {"visibility", [&] { canvas.getLayer(1)->setVisible(false); }},
      {"name", [&] { canvas.getLayer(0)->setName(std::string("Ink")); }},
      {"colour tag", [&] { canvas.getLayer(0)->setColor(std::string("red")); }},
      {"pixels", [&] { fill(3, 0, 0, 1); }},
      {"layer added", [&] { canvas.addLayer(); }},
      {"view turned", [&] { canvas.setTransform(CGAffineTransformMakeRotation(M_PI / 2)); }},
      {"colour space", [&] { im_set_color_space(im_get_color_space() == 0 ? 1 : 0); }},
      {"text layer", [&] { canvas.getLayer(2)->setType(1); }},
      {"text layer again", [] {}},
      {"canvas size", [&] { canvas.newSketch(CGSizeMake(300, 200)); }},
  };
  // The colour space is set outside any canvas, so the flip made in the table would carry over
  // into later tests unless it is put back after the loop.
  const int32_t colorSpace = im_get_color_space();
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    // The fresh serialisation is given the canvas's current view, since the prepared settings must
    // follow a turned view as well.
    const CGAffineTransform view = canvas.transform();
    const NSData kept = canvas.autoSavePrep().settings;
    const NSData fresh = NSPropertyListSerialization::dataWithPropertyList(canvas.saveSketchSettings(&view),
                                                                           NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(kept.isData());
    EXPECT_EQ(kept.bytes(), fresh.bytes());
  }
  im_set_color_space(colorSpace);
}

TEST_F(AutoSaveTest, TimerWritesWithinATickOnlyWhenSomethingChanged) {
  tick();
  EXPECT_FALSE(SketchView::autosaveExists()) << "nothing changed yet";
  fill(0, 1, 0, 0);
  tick();
  ASSERT_TRUE(SketchView::autosaveExists());
  EXPECT_FALSE(undoHistoryFlag());
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->arrayForKey("recent_colors").count(), 8u);

  // Taken after the first save and used twice: the idle tick must leave this list alone, and the
  // explicit autosave, with no edit in between, must replace it.
  const ListMark first;
  tick();
  EXPECT_FALSE(first.rewritten()) << "a tick without change writes nothing";
  ASSERT_TRUE(canvas_->autoSave());
  EXPECT_TRUE(first.rewritten()) << "an explicit autosave on the main thread writes again";
  EXPECT_TRUE(undoHistoryFlag());

  // A state in which the timer must not write: begin enters it, end leaves it.
  struct Hold {
    const char* what;
    std::function<void()> begin, end;
  };
  auto touch = std::make_shared<UITouch>();
  UITouch::Sample sample;
  sample.location = CGPointMake(20, 20);
  touch->applySample(sample, false);
  const Hold holds[] = {
      {"text editor", [&] { canvas_->setTextController(std::make_shared<ClosedEditor>()); },
       [&] { canvas_->setTextController(nullptr); }},
      {"stroke", [&] { canvas_->inputBegan(touch); }, [&] { canvas_->inputCancel(); }},
      {"autosave off", [&] { canvas_->setAutoSaveEnabled(false); }, [&] { canvas_->setAutoSaveEnabled(true); }},
  };
  double green = 0;
  for (const Hold& hold : holds) {
    SCOPED_TRACE(hold.what);
    // Green goes 0.25, 0.5, 0.75, so every hold begins with an unsaved change. Without one the
    // tick would write nothing anyway, and the check during the hold would prove nothing.
    fill(1, 0, green += 0.25, 0);
    // One mark serves both checks: the same list must survive the tick during the hold and be gone
    // after the tick that follows it. That second write also shows that the held-back change was
    // not forgotten.
    const ListMark before;
    hold.begin();
    tick();
    EXPECT_FALSE(before.rewritten());
    hold.end();
    tick();
    EXPECT_TRUE(before.rewritten());
    EXPECT_FALSE(undoHistoryFlag()) << "the timer's list never claims a history";
  }
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
  EXPECT_FALSE(other_->canUndo());
}

// A layer changed after the tick took its record and before the save queue
// wrote it: that autosave keeps nothing, and the next tick writes the
// drawing as it is now.
TEST_F(AutoSaveTest, ChangeDuringTheQueuedWriteAbandonsIt) {
  fill(0, 1, 0, 0);
  tick();
  const ListMark first;
  const std::string before = autosave_state(*canvas_);
  fill(1, 0, 1, 0);
  // tick() cannot be used here because it flushes the queue straight after the timer fires. With
  // the queue suspended, the period of 4 passes and the save waits while the noise changes layer
  // 1, the layer whose fill is still unsaved.
  canvas_->operationQueue()->setSuspended(true);
  clock_->advance(4);
  turn();
  noise(1, 4);
  canvas_->operationQueue()->setSuspended(false);
  canvas_->flushQueue();
  turn();
  EXPECT_FALSE(first.rewritten());
  // An abandoned write is not a failure, so the user is told nothing. The autosave still holds the
  // drawing from before both the green fill and the noise.
  EXPECT_TRUE(toasts_.empty());
  EXPECT_EQ(loaded(), before);
  tick();
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
}

// A tile that cannot be written (a file-size limit standing for a full
// disk) leaves the previous autosave whole; once writes work again the
// next tick saves without any new edit.
TEST_F(AutoSaveTest, FullDiskKeepsThePreviousAutosaveAndRetries) {
  fill(0, 0, 0, 1);
  tick();
  const std::string before = autosave_state(*canvas_);
  // Noise does not compress, so its tiles outgrow the 32768 bytes allowed below; a plain fill
  // could shrink to fit.
  noise(1, 7);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the file-size limit raises SIGXFSZ, which by default ends the process. Once ignored,
  // the write returns an error instead, as on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges. The limit covers the whole process, hence it lasts for a single tick.
  small.rlim_cur = 32768;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  tick();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(toasts_, std::vector<std::string>{kFailedToast});
  EXPECT_NE(canvas_->changedSinceAutoSave(), 0u) << "the change mark is raised again";
  EXPECT_EQ(loaded(), before);

  tick();
  EXPECT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
}

// A list that cannot be written is a failure like a tile's, and the files
// the previous list names stay.
TEST_F(AutoSaveTest, FailedListWriteDeletesNothingAndRetries) {
  fill(0, 1, 1, 0);
  tick();
  const std::string before = autosave_state(*canvas_);
  fill(0, 0, 1, 1);
  // Removes just the temporary file of the list, so the list cannot be put in place while tile
  // files, named differently, are written as usual. The hook must be cleared before the next tick
  // or the retry would fail too.
  ns_data_set_atomic_write_hook([](const std::string& temp) {
    if (temp.find(".autosave.tmp-") != std::string::npos) std::remove(temp.c_str());
  });
  tick();
  ns_data_set_atomic_write_hook(nullptr);
  ASSERT_EQ(toasts_, std::vector<std::string>{kFailedToast});
  EXPECT_EQ(loaded(), before);
  tick();
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
  EXPECT_EQ(toasts_.size(), 1u);
}

// The counter of loads that never finished: the first retry goes without
// the history, the second gives up; a finished load resets it.
TEST_F(AutoSaveTest, LoadAttemptsDropTheHistoryThenGiveUp) {
  fill(0, 1, 0, 1);
  const std::string beforeNoise = autosave_state(*canvas_);
  noise(1, 3);
  const std::string saved = autosave_state(*canvas_);
  // The counter as earlier unfinished loads left it, whether the drawing should then load, and
  // whether its history should come with it.
  struct Case {
    int64_t attempt;
    bool loads, history;
  };
  for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
    SCOPED_TRACE(c.attempt);
    alerts_.clear();
    reports_.clear();
    wumbles_ = 0;
    ASSERT_TRUE(canvas_->autoSave());
    // Set after the autosave and right before the load, so the load finds exactly this count. It
    // must read 0 afterwards even when the load gives up.
    NSUserDefaults::standardUserDefaults()->setInteger(c.attempt, "AutoSaveAttempt");
    EXPECT_EQ(loaded() == saved, c.loads);
    EXPECT_EQ(other_->canUndo(), c.history);
    EXPECT_EQ(attemptCounter(), 0);
    EXPECT_EQ(alerts_, c.loads ? std::vector<std::string>{} : std::vector<std::string>{"Problem loading"});
    EXPECT_EQ(wumbles_, c.loads ? 0 : 1);
    EXPECT_EQ(std::count(reports_.begin(), reports_.end(), "autosave_retries_failed"), c.loads ? 0 : 1);
    if (c.history) {
      other_->undo();  // the history that loaded takes the noise away
      EXPECT_EQ(autosave_state(*other_), beforeNoise);
    }
    // Dropping the history also removes its file, so a later load cannot meet it again.
    if (c.attempt == 1) {
      EXPECT_FALSE(exists("actions.db"));
    }
    // The other canvas let go of the store it read; the next autosave
    // starts the history file again.
    other_.reset();
    canvas_->clearUndoRedoStack();
    // Seed 3 paints the same pixels again, so `saved` holds for every case. The new step goes from
    // noise to noise, however, so an undo would no longer give `beforeNoise`; only the first case
    // undoes.
    noise(1, 3);
  }
}

TEST_F(AutoSaveTest, CorruptHistoryIsLoggedAndTheLayersStillLoad) {
  noise(0, 11);
  ASSERT_TRUE(canvas_->autoSave());
  // Replaces the database after the list has claimed a history, so the load goes looking for it
  // and finds 14 bytes that are no database.
  ASSERT_TRUE(ns_data_write_to_file(NSAny::data("not a database", 14), folder() + "/actions.db", false));
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
  EXPECT_EQ(std::count(reports_.begin(), reports_.end(), "actionDbCorrupt"), 1);
  EXPECT_FALSE(other_->canUndo());
}

TEST_F(AutoSaveTest, WithoutPersistentUndoTheDatabaseIsNeitherWrittenNorRead) {
  NSUserDefaults::standardUserDefaults()->setBool(false, "undo_persist");
  noise(0, 5);
  ASSERT_TRUE(canvas_->autoSave());
  EXPECT_FALSE(exists("actions.db"));
  EXPECT_FALSE(undoHistoryFlag());
  // Junk stands where the database would be. Opening it would report "actionDbCorrupt", as in the
  // test above, and the byte comparison at the end shows that the load neither rewrote nor removed
  // it.
  const NSAny junk = NSAny::data("left as it is", 13);
  ASSERT_TRUE(ns_data_write_to_file(junk, folder() + "/actions.db", false));
  EXPECT_EQ(loaded(), autosave_state(*canvas_));
  EXPECT_FALSE(other_->canUndo());
  EXPECT_EQ(std::count(reports_.begin(), reports_.end(), "actionDbCorrupt"), 0);
  EXPECT_EQ(ns_data_with_contents_of_file(folder() + "/actions.db").bytes(), junk.bytes());
}

TEST_F(AutoSaveTest, MissingOrUnreadableListRunsTheDoneStepOnly) {
  EXPECT_EQ(loaded(), autosave_state(*SketchView::create()));
  EXPECT_EQ(std::count(reports_.begin(), reports_.end(), "autosave_missing"), 1);
  ::mkdir(folder().c_str(), 0755);
  // Eight bytes that are only the header of a binary property list: the file is there but cannot
  // be parsed. An autosave therefore counts as existing only when its list can be read.
  ASSERT_TRUE(ns_data_write_to_file(NSAny::data("bplist00", 8), listPath(), false));
  EXPECT_FALSE(SketchView::autosaveExists());
  EXPECT_FALSE(SketchView::autosaveSlotId());
  loaded();
  EXPECT_EQ(attemptCounter(), 0);
  EXPECT_TRUE(alerts_.empty());
}

// The slot library hears of the autosave: its active slot follows the
// canvas's, and the older versions' autosave slot is removed.
TEST_F(AutoSaveTest, SlotLibraryFollowsTheCanvasSlot) {
  auto library = std::make_shared<Library>();
  // Installed before the tick, since the save is what informs the library, and taken out before
  // the load, so the counts below come from the save alone.
  SketchViewSlotLibrary::shared() = library;
  canvas_->setUuid("mine");
  fill(2, 0.5, 0.5, 0.5);
  tick();
  SketchViewSlotLibrary::shared() = nullptr;
  EXPECT_EQ(library->active.string(), "mine");
  EXPECT_EQ(std::count(reports_.begin(), reports_.end(), "autosave_mismatch"), 1);
  EXPECT_EQ(library->legacyDeletes, 1);
  EXPECT_EQ(SketchView::autosaveSlotId(), "mine");
  loaded();
  EXPECT_EQ(other_->uuidSlot(), "mine");
}

TEST(AutoSaveList, TileFileNamesAndFormats) {
  struct Name {
    const char* name;
    uint64_t id;
  };
  // Names are read as hexadecimal up to the first other character: "12zz" gives 0x12, and a number
  // too long for 64 bits gives the maximum. 0 means no tile file. "autosave" and "actions.db" must
  // give 0 although they begin with hex digits; a bare parse would take them for tiles 0xa and
  // 0xac.
  for (const Name& n : {Name{"ffff", 0xffff}, Name{"0001", 1}, Name{"0x1f", 0x1f}, Name{"12zz", 0x12},
                        Name{"FFFF", 0xffff}, Name{"10000", 0x10000}, Name{"0000", 0}, Name{"autosave", 0},
                        Name{"actions.db", 0}, Name{".autosave.tmp-abc", 0}, Name{"zz", 0}, Name{"0x", 0},
                        Name{"fffffffffffffffffffff", UINT64_MAX}})
    EXPECT_EQ(autosave_tile_file_id(n.name), n.id) << n.name;
  // Formats 0 to 2 survive the trip to a key and back. An unknown format has an empty key, while a
  // missing or unknown key is read as format 1.
  for (uint64_t format : {0u, 1u, 2u}) EXPECT_EQ(autosave_format_from_key(NSAny::string(autosave_format_key(format))), format);
  EXPECT_EQ(autosave_format_key(3), "");
  EXPECT_EQ(autosave_format_from_key(NSAny()), 1u);
  EXPECT_EQ(autosave_format_from_key(NSAny::string("X")), 1u);
}

}  // namespace
}  // namespace autosave_test
