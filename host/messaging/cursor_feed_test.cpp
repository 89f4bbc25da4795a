#include "messaging/cursor_feed.h"

#include <gtest/gtest.h>

#include <deque>

#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::fake::FakeApp;

// Plays back scripted readings; once they run out the last one repeats.
class ScriptedCursor : public platform::CursorReader {
 public:
  explicit ScriptedCursor(std::deque<platform::CursorReading>* script) : script_(script) {}
  platform::CursorReading read() override {
    platform::CursorReading r = script_->front();
    if (script_->size() > 1) script_->pop_front();
    return r;
  }

 private:
  std::deque<platform::CursorReading>* script_;
};

platform::CursorReading at(int32_t x, int32_t y, bool down = false) { return {true, x, y, down}; }
platform::CursorReading failed(bool down = false) { return {false, 0, 0, down}; }

class CursorFeedTest : public testing::Test {
 protected:
  CursorFeed feed() {
    return CursorFeed(app_, &reconciling_, std::make_unique<ScriptedCursor>(&script_));
  }
  // "move x,y" / "click x,y" for every event sent, in order.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& e : app_.events()) {
      out.push_back((e.name == "cursor-move" ? "move " : "click ") +
                    std::to_string(e.payload["x"].get<int>()) + "," +
                    std::to_string(e.payload["y"].get<int>()));
    }
    return out;
  }

  FakeApp app_;
  std::atomic<bool> reconciling_{false};
  std::deque<platform::CursorReading> script_;
};

TEST_F(CursorFeedTest, SendsMoveEveryPassAndOneClickPerPressBeforeThatPassMove) {
  script_ = {at(10, 20),       at(10, 20),        at(11, 21, true),
             at(12, 22, true), at(12, 22, false), at(-1920, -5, true)};
  CursorFeed f = feed();
  for (int i = 0; i < 6; ++i) f.pass();
  EXPECT_EQ(sent(), (std::vector<std::string>{"move 10,20", "move 10,20", "click 11,21",
                                              "move 11,21", "move 12,22", "move 12,22",
                                              "click -1920,-5", "move -1920,-5"}));
  EXPECT_EQ(app_.events()[2].payload_json, R"({"x":11,"y":21})");
  // Hidden pages get neither: no work while every window is hidden, no click
  // that comes out as an effect once an overlay is shown again.
  for (const auto& e : app_.events()) EXPECT_TRUE(e.shown_only) << e.name;
}

TEST_F(CursorFeedTest, FailedReadsRepeatTheLastPositionStartingAtOrigin) {
  script_ = {failed(), at(300, 400), failed(true)};
  CursorFeed f = feed();
  for (int i = 0; i < 3; ++i) f.pass();
  EXPECT_EQ(sent(), (std::vector<std::string>{"move 0,0", "move 300,400", "click 300,400",
                                              "move 300,400"}));
}

TEST_F(CursorFeedTest, AFailedPointerQueryKeepsTheButtonState) {
  platform::CursorReading lost = failed();
  lost.has_buttons = false;  // one X query answers both, so neither is known
  script_ = {at(5, 5, true), lost, at(6, 6, true), at(6, 6), lost, at(7, 7, true)};
  CursorFeed f = feed();
  for (int i = 0; i < 6; ++i) f.pass();
  EXPECT_EQ(sent(), (std::vector<std::string>{"click 5,5", "move 5,5", "move 5,5", "move 6,6",
                                              "move 6,6", "move 6,6", "click 7,7", "move 7,7"}));
}

TEST_F(CursorFeedTest, SilentWhileReconcilingAndNoClickForAPressHeldThroughIt) {
  script_ = {at(1, 1), at(2, 2, true), at(3, 3, true), at(4, 4, true), at(5, 5), at(6, 6, true)};
  CursorFeed f = feed();
  f.pass();
  reconciling_ = true;
  f.pass();
  f.pass();
  reconciling_ = false;
  f.pass();  // still held: no click
  f.pass();
  f.pass();
  EXPECT_EQ(sent(), (std::vector<std::string>{"move 1,1", "move 4,4", "move 5,5", "click 6,6",
                                              "move 6,6"}));
}

TEST_F(CursorFeedTest, FailedEmitsDoNotStopTheFeedAndNoStateCountsAsNotReconciling) {
  script_ = {at(7, 8, true), at(7, 8, false), at(9, 9, true)};
  CursorFeed f(app_, nullptr, std::make_unique<ScriptedCursor>(&script_));
  app_.fail_emit("no pages");
  f.pass();
  app_.fail_emit(std::nullopt);
  f.pass();
  f.pass();
  EXPECT_EQ(sent(), (std::vector<std::string>{"move 7,8", "click 9,9", "move 9,9"}));
}

}  // namespace
}  // namespace velix
