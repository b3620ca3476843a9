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

TEST(EventLoop, RefusesReportsBeyondTheQueueBound) {
  EventLoop loop;
  for (std::size_t i = 0; i < EventLoop::MAX_QUEUED; ++i) {
    ASSERT_TRUE(loop.PostDeviceReport(DeviceReport{}));
  }
  EXPECT_FALSE(loop.PostDeviceReport(DeviceReport{}));
}

}  // namespace
}  // namespace tessavo::cli
