#pragma once
// The undo fixture's canvas with the Select tool, its prompts and
// questions answered from the test (each kept until the test answers it),
// and helpers to draw a lasso and read the selection mask.
#include <functional>
#include <string>
#include <vector>

#include "canvas/SketchViewHost.h"
#include "tests/canvas/sketch_view_undo_fixture.h"

struct ShownPrompt {
  std::string title, message, initialText;
  std::function<void(const std::string&)> confirmed;
  std::function<void()> cancelled;
};

struct ShownQuestion {
  std::string message, yes, no;
  std::function<void(bool)> block;
};

class SelectTest : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    canvas_->setTool(7);
    SketchViewHost::textPrompt() = [this](const std::string& title, const std::string& message,
                                          const std::string& initial, std::function<void(const std::string&)> ok,
                                          std::function<void()> cancel) {
      prompts_.push_back({title, message, initial, std::move(ok), std::move(cancel)});
    };
    SketchViewHost::confirmShow() = [this](const std::string&, const std::string& message, const std::string& yes,
                                           const std::string& no, std::function<void(bool)> block) {
      questions_.push_back({message, yes, no, std::move(block)});
    };
  }
  void TearDown() override {
    SketchViewHost::textPrompt() = nullptr;
    SketchViewHost::confirmShow() = nullptr;
    UndoTest::TearDown();
  }

  // A lasso around the rectangle, held for `seconds`.
  void lasso(CGRect r, double seconds = 1) {
    canvas_->selectBegan(r.origin);
    canvas_->selectMoved(CGPointMake(CGRectGetMaxX(r), r.origin.y));
    canvas_->selectMoved(CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)));
    canvas_->selectMoved(CGPointMake(r.origin.x, CGRectGetMaxY(r)));
    canvas_->selectEnded(seconds);
  }
  bool active() const { return canvas_->selection()->active(); }
  uint8_t maskAt(CGFloat x, CGFloat y) const {
    return canvas_->selection()->getMaskFromRect(CGRectMake(x, y, 1, 1))[0];
  }

  std::vector<ShownPrompt> prompts_;
  std::vector<ShownQuestion> questions_;
};
