// SPDX-License-Identifier: MIT
#include "cli/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include "tests/support/blocked_thread.h"
#endif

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
  // Only a loop already asleep in its wait shows that the post wakes it.
#ifdef __linux__
  const pid_t loopThread = test_support::CurrentThreadId();
  std::thread reader([&loop, loopThread] {
    EXPECT_TRUE(test_support::WaitUntilBlockedIn(loopThread, SYS_futex)) << "the loop never came to its wait";
#else
  std::thread reader([&loop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no view of another thread's wait here
#endif
    loop.PostDeviceReport(DeviceReport{.status = 0xB6});
  });
  loop.Run(recorder);
  reader.join();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"report 182"});
}

// A reader thread that posts reports to a running loop, one after the other, each post starting once
// the one before it returned (as the device layer's reader does).
class ReaderThread {
 public:
  ReaderThread(EventLoop& loop, std::vector<std::uint8_t> statuses)
      : m_thread([&loop, statuses = std::move(statuses), this] {
          m_id = std::this_thread::get_id();
          m_started.set_value();
          for (const std::uint8_t status : statuses) {
            m_accepted.push_back(loop.PostDeviceReport(DeviceReport{.status = status}));
          }
        }) {
    m_started.get_future().wait();
  }
  ~ReaderThread() { Join(); }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  void Join() {
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }
  std::thread::id Id() const { return m_id; }
  const std::vector<bool>& Accepted() const { return m_accepted; }

 private:
  std::promise<void> m_started;
  std::thread::id m_id;
  std::vector<bool> m_accepted;
  std::thread m_thread;
};

// Records which thread ran each handler and whether two ever overlapped.
class ThreadRecorder : public Recorder {
 public:
  using Recorder::Recorder;
  std::vector<std::thread::id> threads;
  bool overlapped = false;
  std::function<void(ThreadRecorder&, std::uint8_t)> onReport = [](ThreadRecorder&, std::uint8_t) {};

  void OnDeviceReport(const DeviceReport& report) override {
    Enter();
    onReport(*this, report.status);
    Recorder::OnDeviceReport(report);
    Leave();
  }
  void OnTick() override {
    Enter();
    Recorder::OnTick();
    Leave();
  }
  void OnInterrupt() override {
    Enter();
    Recorder::OnInterrupt();
    Leave();
  }
  void OnIdentified() override {
    Enter();
    Recorder::OnIdentified();
    Leave();
  }

 private:
  void Enter() {
    overlapped = overlapped || m_inside.exchange(true);
    threads.push_back(std::this_thread::get_id());
  }
  void Leave() { m_inside = false; }
  std::atomic<bool> m_inside{false};
};

TEST(EventLoop, AReportPostedToARunningLoopIsHandledOnThePostingThreadInOrder) {
  EventLoop loop;
  ThreadRecorder recorder(loop);
  // The loop runs before the reader posts: the reader starts from the loop's first tick.
  std::unique_ptr<ReaderThread> reader;
  loop.SetTimer(std::chrono::milliseconds(0));
  recorder.afterEach = [&reader](Recorder& r) {
    if (r.events.back() == "tick" && !reader) {
      r.Loop().KillTimer();
      reader = std::make_unique<ReaderThread>(
          r.Loop(), std::vector<std::uint8_t>{STATUS_ACK, STATUS_REPEAT, STATUS_ERROR});
    }
    if (r.events.back() == "report 200") {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  reader->Join();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"tick", "report 169", "report 182", "report 200"}));
  ASSERT_EQ(recorder.threads.size(), 4U);
  EXPECT_EQ(recorder.threads[0], std::this_thread::get_id());
  // Nothing was queued before them and no interrupt waited: each was handled inside its post.
  EXPECT_EQ(recorder.threads[1], reader->Id());
  EXPECT_EQ(recorder.threads[2], reader->Id());
  EXPECT_EQ(recorder.threads[3], reader->Id());
  EXPECT_FALSE(recorder.overlapped);
}

// What a report's handler does on the reader thread, and what must follow from it.
struct DuringAReport {
  const char* name;
  // Called in the handler of the first report (ACK).
  std::function<void(EventLoop&)> inHandler;
  std::vector<std::uint8_t> posts;  // by the reader, one after the other
  std::vector<std::string> expected;
};

class EventLoopDuringAReport : public testing::TestWithParam<DuringAReport> {};

TEST_P(EventLoopDuringAReport, KeepsTheOrderOfEvents) {
  EventLoop loop;
  ThreadRecorder recorder(loop);
  std::unique_ptr<ReaderThread> reader;
  loop.SetTimer(std::chrono::milliseconds(0));
  bool handled = false;
  recorder.onReport = [&handled](ThreadRecorder& r, std::uint8_t status) {
    if (status == STATUS_ACK && !handled) {
      handled = true;
      GetParam().inHandler(r.Loop());
    }
  };
  recorder.afterEach = [&reader](Recorder& r) {
    if (r.events.back() == "tick" && !reader) {
      r.Loop().KillTimer();
      reader = std::make_unique<ReaderThread>(r.Loop(), GetParam().posts);
    } else if (r.events.back() == "report 182" || r.events.back() == "tick") {
      r.Loop().Quit();
    }
  };
  loop.Run(recorder);
  reader->Join();
  EXPECT_EQ(recorder.events, GetParam().expected);
  EXPECT_FALSE(recorder.overlapped);
  EXPECT_EQ(reader->Accepted(), std::vector<bool>(GetParam().posts.size(), true));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventLoopDuringAReport,
    testing::Values(
        // Ctrl-C while the reader handles an answer: the interrupt comes after that handler and
        // before the next answer.
        DuringAReport{"InterruptDuringTheHandler",
                      [](EventLoop& loop) { loop.PostInterrupt(); },
                      {STATUS_ACK, STATUS_REPEAT},
                      {"tick", "report 169", "interrupt", "report 182"}},
        // The controller posts "identified" to itself: the next answer does not overtake it.
        DuringAReport{"PostFromTheHandler",
                      [](EventLoop& loop) { loop.PostIdentified(); },
                      {STATUS_ACK, STATUS_REPEAT},
                      {"tick", "report 169", "identified", "report 182"}},
        // A report's handler ends the run: nothing is handled after it, the next answer queues.
        DuringAReport{"QuitFromTheReader",
                      [](EventLoop& loop) { loop.Quit(); },
                      {STATUS_ACK, STATUS_REPEAT},
                      {"tick", "report 169"}},
        // A tick that falls due while the reader handles an answer waits for that handler; the
        // loop's thread and the reader never run a handler at the same time.
        DuringAReport{"TickWhileAReportIsHandled",
                      [](EventLoop& loop) {
                        loop.SetTimer(std::chrono::milliseconds(1));
                        // Long enough for the tick to fall due; the order does not depend on it.
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      },
                      {STATUS_ACK},
                      {"tick", "report 169", "tick"}}),
    [](const testing::TestParamInfo<DuringAReport>& testCase) { return std::string(testCase.param.name); });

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
