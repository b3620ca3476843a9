// SPDX-License-Identifier: MIT
// The reader's reports on their way to the dialog: each WM_DEVICE_REPORT carries the status and its
// own copy of the report, and no copy is left behind when the window goes.

#include "ui/win32/posted_report_sink.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "transfer/wire_format.h"
#include "ui/win32/updater_messages.h"

namespace tessavo::win32::test {
namespace {

class PostedReportSinkTest : public ::testing::Test {
 protected:
  PostedReportSinkTest()
      : m_window(::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {
  }
  ~PostedReportSinkTest() override { ::DestroyWindow(m_window); }

  bool NextReport(MSG& message) {
    return ::PeekMessageA(&message, m_window, WM_DEVICE_REPORT, WM_DEVICE_REPORT, PM_REMOVE) != FALSE;
  }

  HWND m_window;
  PostedReportSink m_sink;
};

TEST_F(PostedReportSinkTest, EachMessageCarriesTheStatusAndItsOwnCopyOfTheReport) {
  ASSERT_NE(m_window, nullptr);
  m_sink.Attach(m_window);
  ASSERT_TRUE(m_sink.PostDeviceReport({STATUS_TEXT_END, std::string("Marvek TESSAVO A4")}));
  ASSERT_TRUE(m_sink.PostDeviceReport({STATUS_ACK, std::nullopt}));

  MSG message;
  ASSERT_TRUE(NextReport(message));
  EXPECT_EQ(message.wParam, STATUS_TEXT_END);
  const std::unique_ptr<DeviceReport> text = TakePostedReport(message.lParam);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->status, STATUS_TEXT_END);
  EXPECT_EQ(text->text, "Marvek TESSAVO A4");

  ASSERT_TRUE(NextReport(message));
  EXPECT_EQ(message.wParam, STATUS_ACK);
  EXPECT_EQ(TakePostedReport(message.lParam)->text, std::nullopt);
  EXPECT_FALSE(NextReport(message));
}

TEST_F(PostedReportSinkTest, ReportsBeforeAttachAndAfterDetachAreRefused) {
  EXPECT_FALSE(m_sink.PostDeviceReport({STATUS_ACK, std::nullopt}));
  m_sink.Attach(m_window);
  ASSERT_TRUE(m_sink.PostDeviceReport({STATUS_ACK, std::nullopt}));
  // Detaching takes the queued message (and frees its copy) along with it.
  m_sink.Detach();
  MSG message;
  EXPECT_FALSE(NextReport(message));
  EXPECT_FALSE(m_sink.PostDeviceReport({STATUS_ACK, std::nullopt}));
}

TEST_F(PostedReportSinkTest, AReportForAWindowThatIsGoneIsRefused) {
  const HWND gone =
      ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ::DestroyWindow(gone);
  m_sink.Attach(gone);
  EXPECT_FALSE(m_sink.PostDeviceReport({STATUS_REPEAT, std::nullopt}));
}

TEST_F(PostedReportSinkTest, AFloodOfTextsIsCutAtTheBoundAndCountedButTheFinalStatusArrives) {
  constexpr std::size_t BOUND = 50;
  PostedReportSink sink(BOUND);
  sink.Attach(m_window);
  int refused = 0;
  for (std::size_t i = 0; i < BOUND + 20; ++i) {
    refused += sink.PostDeviceReport({STATUS_TEXT_END, std::string("Erasing")}) ? 0 : 1;
  }
  EXPECT_EQ(refused, 20);
  ASSERT_TRUE(sink.PostDeviceReport({STATUS_ACK, std::nullopt}));

  // Every posted text arrives, then the ACK; the count of dropped texts comes once, with the first.
  MSG message;
  std::uint64_t dropped = 0;
  std::size_t texts = 0;
  std::optional<std::uint8_t> last;
  while (NextReport(message)) {
    const std::unique_ptr<DeviceReport> report = TakePostedReport(message.lParam);
    ASSERT_NE(report, nullptr);
    const std::uint64_t count = sink.TakeDroppedTexts(*report);
    EXPECT_TRUE(count == 0 || texts == 0) << "the count came again";
    dropped += count;
    texts += report->text ? 1 : 0;
    last = report->status;
  }
  EXPECT_EQ(dropped, 20U);
  EXPECT_EQ(texts, BOUND);
  EXPECT_EQ(last, STATUS_ACK);

  // The queue has room again.
  EXPECT_TRUE(sink.PostDeviceReport({STATUS_TEXT_END, std::string("Erasing")}));
  sink.Detach();
}

}  // namespace
}  // namespace tessavo::win32::test
