// SPDX-License-Identifier: MIT
// The reader thread against a scripted console on a temporary bus: what it posts, when it disarms,
// how it ends, and what a silent or vanished console leads to.

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/device/bus_fixture.h"
#include "tests/support/time_bounds.h"

namespace tessavo::testing {
namespace {

using std::chrono::milliseconds;

class ReaderTest : public BusTest {};

TEST_F(ReaderTest, TextInThreeFragmentsIsPostedOnceWhenComplete) {
  ScriptedBusDevice& device = AddDevice();
  device.AnswerOutputs({TextFrames("Marvek TESSAVO A4", 8), {InputFrame(STATUS_ACK)}});
  DeviceAccess& access = Access();
  Connect(access);

  ASSERT_TRUE(m_sink.WaitForPosts(1));
  // Outside a transfer a complete text disarms: the next post can only be the answer to the next
  // write, so nothing was posted in between.
  ASSERT_TRUE(WaitUntil([] { return !g_readerArmed; }));
  ASSERT_TRUE(access.WriteReport(m_report));
  g_readerArmed = true;
  ASSERT_TRUE(m_sink.WaitForPosts(2));

  const auto posts = m_sink.Posts();
  ASSERT_EQ(posts.size(), 2U);
  EXPECT_EQ(posts[0].report.status, STATUS_TEXT_END);
  EXPECT_EQ(posts[0].report.text, "Marvek TESSAVO A4");
  EXPECT_EQ(posts[0].report.origin, ReportOrigin::Console);
  EXPECT_EQ(posts[1].report.status, STATUS_ACK);
  EXPECT_FALSE(posts[1].report.text.has_value());
}

TEST_F(ReaderTest, TextFollowedAtOnceByAckDuringTransferPostsBothInOrder) {
  ScriptedBusDevice& device = AddDevice();
  device.AnswerOutputs({{InputFrame(STATUS_TEXT_ONLY, "Erased"), InputFrame(STATUS_ACK)}});
  g_transferActive = true;
  Connect(Access());

  ASSERT_TRUE(m_sink.WaitForPosts(2));
  const auto posts = m_sink.Posts();
  ASSERT_EQ(posts.size(), 2U);
  EXPECT_EQ(posts[0].report.status, STATUS_TEXT_ONLY);
  EXPECT_EQ(posts[0].report.text, "Erased");
  // During a transfer the text leaves the reader armed; only the ACK disarms it.
  EXPECT_TRUE(posts[0].armedAtPost);
  EXPECT_EQ(posts[1].report.status, STATUS_ACK);
  EXPECT_FALSE(posts[1].armedAtPost);
}

// The terminal handles a report inside the post, on the reader thread: its handler writes the next
// report and arms the reader, and may reach StartReader or Shutdown, which must not make the reader
// start a second one or join itself.
TEST_F(ReaderTest, AHandlerOnTheReaderThreadWritesOnAndCannotStopOrRestartTheReader) {
  ScriptedBusDevice& device = AddDevice();
  device.AnswerOutputs({{InputFrame(STATUS_ACK)}, {InputFrame(STATUS_REPEAT)}});
  DeviceAccess& access = Access();
  std::size_t handled = 0;
  m_sink.SetProbe([&] {
    access.StartReader();
    access.Shutdown();
    if (++handled == 1) {
      EXPECT_TRUE(access.WriteReport(m_report));
      g_readerArmed = true;
    }
    return handled;
  });
  Connect(access);

  ASSERT_TRUE(m_sink.WaitForPosts(2));
  const auto posts = m_sink.Posts();
  EXPECT_EQ(posts[0].report.status, STATUS_ACK);
  EXPECT_EQ(posts[1].report.status, STATUS_REPEAT);
  EXPECT_TRUE(device.WaitForOutputs(2, GENEROUS));
  // The handles stayed open: the refused Shutdown closed nothing.
  EXPECT_EQ(access.OutputReportByteLength(), 2244U);
  access.Shutdown();
}

TEST_F(ReaderTest, DisarmedReaderEndsAtOnceWhenSearching) {
  AddDevice();
  DeviceAccess& access = Access();
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  g_connState = ConnState::Connected;
  access.StartReader();
  ASSERT_TRUE(WaitUntil([] { return g_readerRunning.load(); }));

  const auto start = std::chrono::steady_clock::now();
  g_connState = ConnState::Searching;
  ASSERT_TRUE(WaitUntil([] { return !g_readerRunning; }));
  // Woken by the change itself, not by a periodic look: far below the reader's recheck bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(m_sink.Posts().empty());
}

TEST_F(ReaderTest, TimeOutPostsOneStatusZeroAndClosesBothHandles) {
  const milliseconds readTimeout{500};
  ScriptedBusDevice& device = AddDevice();
  DeviceAccess& access = Access({.readTimeout = readTimeout});
  const auto beforeTheWrite = std::chrono::steady_clock::now();
  Connect(access);
  const auto written = std::chrono::steady_clock::now();
  ASSERT_EQ(device.OpenConnections(), 2U);

  ASSERT_TRUE(m_sink.WaitForPosts(1));
  ASSERT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
  EXPECT_FALSE(g_readerArmed);
  EXPECT_EQ(access.OutputReportByteLength(), 0U);
  const auto posts = m_sink.Posts();
  ASSERT_EQ(posts.size(), 1U);
  EXPECT_EQ(posts[0].report.status, STATUS_NONE);
  EXPECT_EQ(posts[0].report.origin, ReportOrigin::TimedOut);
  EXPECT_TRUE(test_support::EndedAsAsked(posts[0].at - beforeTheWrite, posts[0].at - written, readTimeout));

  // The controller does not know yet: its next write finds nothing open and says so.
  EXPECT_FALSE(access.WriteReport(m_report));
  EXPECT_EQ(access.Log().Lines().back(), "Can't write to device");
}

TEST_F(ReaderTest, ArmedWithHandlesClosedReportsGoneAtOnce) {
  AddDevice();
  DeviceAccess& access = Access();  // the full minute of time-out: the answer must not wait for it
  Connect(access);
  access.CloseDevice();
  ASSERT_TRUE(m_sink.WaitForPosts(1));
  g_readerArmed = true;
  ASSERT_TRUE(m_sink.WaitForPosts(2));
  for (const Post& post : m_sink.Posts()) {
    EXPECT_EQ(post.report.status, STATUS_NONE);
    EXPECT_EQ(post.report.origin, ReportOrigin::DeviceGone);
    EXPECT_FALSE(post.armedAtPost);
  }
}

TEST_F(ReaderTest, UnplugDuringReadIsReportedGoneAfterTheHandlesAreClosed) {
  ScriptedBusDevice& device = AddDevice();
  DeviceAccess& access = Access();
  m_sink.SetProbe([&access] { return access.OutputReportByteLength(); });
  Connect(access);

  const auto start = std::chrono::steady_clock::now();
  device.Unplug();
  ASSERT_TRUE(m_sink.WaitForPosts(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const auto posts = m_sink.Posts();
  ASSERT_EQ(posts.size(), 1U);
  EXPECT_EQ(posts[0].report.status, STATUS_NONE);
  EXPECT_EQ(posts[0].report.origin, ReportOrigin::DeviceGone);
  EXPECT_EQ(posts[0].probeAtPost, 0U) << "posted while the handles were still open";
  EXPECT_FALSE(g_readerArmed);
}

TEST_F(ReaderTest, ShutdownEndsAPendingReadAtOnce) {
  AddDevice();
  DeviceAccess& access = Access();
  Connect(access);
  ASSERT_TRUE(WaitUntil([] { return g_readerRunning.load(); }));

  const auto start = std::chrono::steady_clock::now();
  access.Shutdown();
  // Woken by the cancellation, neither by the read's minute nor by the reader's recheck bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(g_readerRunning);
  EXPECT_EQ(access.OutputReportByteLength(), 0U);
}

// A text cut short by a time-out, then continued (or restarted) on the next connection.
struct SplitTextCase {
  const char* name;
  Frames rest;
  const char* expected;
};

class TimeOutBetweenFragments : public BusTest, public ::testing::WithParamInterface<SplitTextCase> {};

TEST_P(TimeOutBetweenFragments, KeepsThePartialText) {
  ScriptedBusDevice& device = AddDevice();
  device.AnswerOutputs({{InputFrame(STATUS_TEXT_FIRST, "Marvek T")}});
  DeviceAccess& access = Access({.readTimeout = milliseconds(300)});
  Connect(access);
  ASSERT_TRUE(m_sink.WaitForPosts(1));
  ASSERT_EQ(m_sink.Posts()[0].report.origin, ReportOrigin::TimedOut);

  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  g_readerArmed = true;
  access.StartReader();
  device.Send(GetParam().rest);
  ASSERT_TRUE(m_sink.WaitForPosts(2));
  EXPECT_EQ(m_sink.Posts()[1].report.text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TimeOutBetweenFragments,
    ::testing::Values(
        SplitTextCase{"MoreAndEndContinue",
                      {InputFrame(STATUS_TEXT_MORE, "ESSAVO A"), InputFrame(STATUS_TEXT_END, "4")},
                      "Marvek TESSAVO A4"},
        SplitTextCase{"FirstStartsAfresh",
                      {InputFrame(STATUS_TEXT_FIRST, "Marvek T"), InputFrame(STATUS_TEXT_MORE, "ESSAVO B"),
                       InputFrame(STATUS_TEXT_END, "4")},
                      "Marvek TESSAVO B4"},
        SplitTextCase{"OnlyStartsAfresh", {InputFrame(STATUS_TEXT_ONLY, "Erased")}, "Erased"}),
    [](const auto& test) { return std::string(test.param.name); });

// A console that talks and never answers: the reader gives it up all the same. Fragments that never
// end restart nothing, so the silence time-out ends them; complete texts restart the silence, so
// the bound on the whole answer ends them. The talk goes on until the test ends.
struct EndlessTalkCase {
  const char* name;
  Frame frame;
  DeviceOptions options;
  milliseconds endsAfter;  // the one of the two bounds that ends it
};

class EndlessTalk : public BusTest, public ::testing::WithParamInterface<EndlessTalkCase> {};

TEST_P(EndlessTalk, EndsInATimeOut) {
  ScriptedBusDevice& device = AddDevice();
  g_transferActive = true;  // complete texts then leave the reader armed, as during a transfer
  const auto beforeTheWrite = std::chrono::steady_clock::now();
  Connect(Access(GetParam().options));
  const auto written = std::chrono::steady_clock::now();
  std::atomic<bool> stop = false;
  std::thread talker([&] {
    while (!stop) {
      device.Send({GetParam().frame});
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  std::optional<std::chrono::steady_clock::time_point> timedOutAt;
  WaitUntil([&] {
    for (const auto& post : m_sink.Posts()) {
      if (post.report.origin == ReportOrigin::TimedOut) {
        timedOutAt = post.at;
        return true;
      }
    }
    return false;
  });
  stop = true;
  talker.join();
  ASSERT_TRUE(timedOutAt);
  EXPECT_TRUE(
      test_support::EndedAsAsked(*timedOutAt - beforeTheWrite, *timedOutAt - written, GetParam().endsAfter));
}

INSTANTIATE_TEST_SUITE_P(Talk, EndlessTalk,
                         ::testing::Values(EndlessTalkCase{"FragmentsCountAsSilence",
                                                           InputFrame(STATUS_TEXT_MORE, "working"),
                                                           {.readTimeout = milliseconds(500)},
                                                           milliseconds(500)},
                                           EndlessTalkCase{"TextsMeetTheBoundOnTheAnswer",
                                                           InputFrame(STATUS_TEXT_ONLY, "Working"),
                                                           {.readTimeout = std::chrono::seconds(60),
                                                            .reportTimeout = milliseconds(500)},
                                                           milliseconds(500)}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tessavo::testing
