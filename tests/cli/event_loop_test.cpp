// SPDX-License-Identifier: MIT
#include "cli/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tessavo::cli {
namespace {

// Writes down what the loop delivers; each test says when to stop.
class Recorder : public EventLoop::Handlers {
 public:
  explicit Recorder(EventLoop& loop) : m_loop(loop) {}

  std::vector<std::string> events;
  std::function<void(Recorder&)> afterEach = [](Recorder&) {};

  void OnTick() override { Note("tick"); }
  void OnDeviceReport(const DeviceReport& report) override {
    Note("report " + std::to_string(report.status) + (report.text ? " " + *report.text : ""));
  }
  void OnIdentified() override { Note("identified"); }
  void OnInterrupt() override { Note("interrupt"); }
  void OnDeadline() override { Note("deadline"); }
  void OnTextsDropped(std::uint64_t count) override { Note("dropped " + std::to_string(count)); }
  EventLoop& Loop() { return m_loop; }

 private:
  void Note(std::string event) {
    events.push_back(std::move(event));
    afterEach(*this);
  }
  EventLoop& m_loop;
};

TEST(EventLoop, DeliversAnInterruptFirstThenPostsInOrderBeforeADueTick) {
  EventLoop loop;
  loop.SetTimer(std::chrono::milliseconds(0));
  loop.PostDeviceReport(DeviceReport{.status = 0xA9});
  loop.PostIdentified();
  loop.PostDeviceReport(DeviceReport{.status = 0xFF, .text = std::string("Flash erased")});
  loop.PostInterrupt();
  Recorder recorder(loop);
  recorder.afterEach = [](Recorder& r) {
    if (r.events.back() == "tick") {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"interrupt", "report 169", "identified",
                                                       "report 255 Flash erased", "tick"}));
}

TEST(EventLoop, TicksWhileTheTimerIsSetAndNotAfterItWasKilled) {
  EventLoop loop;
  loop.SetTimer(std::chrono::milliseconds(10));
  Recorder recorder(loop);
  int ticks = 0;
  recorder.afterEach = [&ticks](Recorder& r) {
    if (r.events.back() == "tick" && ++ticks == 3) {
      r.Loop().KillTimer();
      r.Loop().SetDeadline(EventLoop::Clock::now() + std::chrono::milliseconds(100));
    }
    if (r.events.back() == "deadline") {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"tick", "tick", "tick", "deadline"}));
}

TEST(EventLoop, APostFromAnotherThreadWakesALoopWithNothingElseToWaitFor) {
  EventLoop loop;
  Recorder recorder(loop);
  recorder.afterEach = [](Recorder& r) { r.Loop().Quit(); };
  std::thread reader([&loop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.PostDeviceReport(DeviceReport{.status = 0xB6});
  });
  loop.Run(recorder);
  reader.join();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"report 182"});
}

// A console that floods its answer with texts: the texts beyond the bound are dropped and counted,
// the final statuses behind them all arrive, in order, after the texts that were kept.
TEST(EventLoop, DropsOnlyTextsBeyondTheBoundAndSaysHowManyBeforeTheNextEvent) {
  EventLoop loop;
  const std::size_t flood = EventLoop::MAX_QUEUED_TEXTS + 7;
  for (std::size_t i = 0; i < flood; ++i) {
    loop.PostDeviceReport(DeviceReport{.status = STATUS_TEXT_ONLY, .text = std::string("t")});
  }
  for (const std::uint8_t status : {STATUS_REPEAT, STATUS_NONE, std::uint8_t{0x42}, STATUS_ACK}) {
    EXPECT_TRUE(loop.PostDeviceReport(DeviceReport{.status = status}));
  }
  Recorder recorder(loop);
  std::vector<std::string> finals;
  std::size_t texts = 0;
  recorder.afterEach = [&](Recorder& r) {
    const std::string& event = r.events.back();
    if (event.ends_with(" t")) {
      ++texts;
    } else {
      finals.push_back(event);
    }
    r.events.clear();
    if (event == "report " + std::to_string(STATUS_ACK)) {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  EXPECT_EQ(texts, EventLoop::MAX_QUEUED_TEXTS);
  EXPECT_EQ(finals,
            (std::vector<std::string>{"dropped 7", "report " + std::to_string(STATUS_REPEAT), "report 0",
                                      "report 66", "report " + std::to_string(STATUS_ACK)}));
}

// Room is made as texts are taken: a paced flood loses nothing.
TEST(EventLoop, TakesTextsAgainOnceQueuedOnesWereDelivered) {
  EventLoop loop;
  for (std::size_t i = 0; i < EventLoop::MAX_QUEUED_TEXTS; ++i) {
    ASSERT_TRUE(loop.PostDeviceReport(DeviceReport{.status = STATUS_TEXT_END, .text = std::string("t")}));
  }
  ASSERT_FALSE(loop.PostDeviceReport(DeviceReport{.status = STATUS_TEXT_END, .text = std::string("t")}));
  Recorder recorder(loop);
  recorder.afterEach = [](Recorder& r) {
    if (r.events.back().starts_with("report")) {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"dropped 1", "report " + std::to_string(STATUS_TEXT_END) + " t"}));
  EXPECT_TRUE(loop.PostDeviceReport(DeviceReport{.status = STATUS_TEXT_END, .text = std::string("t")}));
}

// A tick that takes longer than the period is due again at once; the passed deadline still comes.
TEST(EventLoop, APassedDeadlineIsDeliveredEvenWhenEveryTickIsLate) {
  EventLoop loop;
  loop.SetTimer(std::chrono::milliseconds(1));
  loop.SetDeadline(EventLoop::Clock::now() + std::chrono::milliseconds(20));
  Recorder recorder(loop);
  int ticks = 0;
  recorder.afterEach = [&ticks](Recorder& r) {
    if (r.events.back() == "tick") {
      ++ticks;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      r.Loop().Quit();
    }
    if (ticks > 1000) {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  EXPECT_EQ(recorder.events.back(), "deadline");
}

}  // namespace
}  // namespace tessavo::cli
