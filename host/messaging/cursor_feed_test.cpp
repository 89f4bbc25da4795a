#include "messaging/cursor_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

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

TEST_F(CursorFeedTest, ACursorAtRestIsSentOnceMoreThenAFewTimesASecond) {
  // Pass numbers (from 1) at which something is sent, for each script.
  auto sends = [this](std::deque<platform::CursorReading> script, int passes,
                      const std::function<void(int)>& before_pass = nullptr) {
    app_.clear_events();
    script_ = std::move(script);
    CursorFeed f = feed();
    std::vector<int> out;
    size_t seen = 0;
    for (int i = 1; i <= passes; ++i) {
      if (before_pass) before_pass(i);
      f.pass();
      if (app_.events().size() != seen) out.push_back(i);
      seen = app_.events().size();
    }
    return out;
  };
  constexpr int kEvery = CursorFeed::kRestingResendPasses;
  // At rest from the start: the first pass, the one after it, then every kEvery.
  EXPECT_EQ(sends({at(3, 3)}, 2 * kEvery + 2),
            (std::vector<int>{1, 2, kEvery + 1, 2 * kEvery + 1}));
  // A click at rest is sent at once, with its move; failed reads count as rest.
  std::deque<platform::CursorReading> clicks(6, at(3, 3));
  clicks.push_back(at(3, 3, true));
  clicks.push_back(failed(true));
  EXPECT_EQ(sends(clicks, 9), (std::vector<int>{1, 2, 7}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"move 3,3", "move 3,3", "click 3,3", "move 3,3"}));
  // The first pass after a reconcile sends, for the pages it has just made.
  EXPECT_EQ(sends({at(3, 3)}, 8, [this](int pass) { reconciling_ = pass >= 4 && pass <= 5; }),
            (std::vector<int>{1, 2, 6}));
  // A send that failed is tried again at the next pass.
  EXPECT_EQ(sends({at(3, 3)}, 5,
                  [this](int pass) {
                    app_.fail_emit(pass == 2 || pass == 3 ? std::optional<std::string>("gone")
                                                          : std::nullopt);
                  }),
            (std::vector<int>{1, 4}));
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
                                              "move 6,6", "click 7,7", "move 7,7"}));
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

// Reads that count themselves, from the feed's own thread: a cursor that moves
// one pixel a pass, so that every pass sends, with the button the test sets.
class SharedCursor : public platform::CursorReader {
 public:
  platform::CursorReading read() override { return at(reads.fetch_add(1) + 1, 1, down.load()); }
  std::atomic<int> reads{0};
  std::atomic<bool> down{false};
};

TEST_F(CursorFeedTest, SleepsWithoutReadingWhileNothingIsShownAndWakesWhenAWindowIs) {
  auto owned = std::make_unique<SharedCursor>();
  SharedCursor* cursor = owned.get();
  StopSignal stop;
  CursorFeed f(app_, &reconciling_, std::move(owned));
  shell::WindowConfig hidden;
  hidden.label = "overlay_0";
  hidden.visible = false;
  auto window = app_.create_window(hidden);
  ASSERT_TRUE(window) << window.error();
  std::thread feed_thread([&] { f.run(stop); });
  // The feed's events wait for the main thread, which this test plays.
  auto wait_for = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && (app_.pump(), !done()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app_.pump();
    return done();
  };

  // A press made while nothing is shown is no click once a window is.
  cursor->down = true;
  EXPECT_EQ(cursor->reads.load(), 0);
  ASSERT_TRUE((*window)->show());
  EXPECT_TRUE(wait_for([&] { return app_.events().size() >= 3; }));
  cursor->down = false;
  EXPECT_TRUE(wait_for([&] { return cursor->reads.load() > 10; }));
  ASSERT_TRUE((*window)->hide());
  // The pass under way when the window went may still finish; after it, nothing.
  EXPECT_TRUE(
      wait_for([&] { return app_.events().size() == static_cast<size_t>(cursor->reads.load()); }));
  const int reads_when_hidden = cursor->reads.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(cursor->reads.load(), reads_when_hidden + 1);
  stop.stop();
  feed_thread.join();
  for (const auto& e : app_.events()) EXPECT_EQ(e.name, "cursor-move");
}

}  // namespace
}  // namespace velix
