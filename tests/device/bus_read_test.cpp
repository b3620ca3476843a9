// SPDX-License-Identifier: MIT
// How one read on the virtual bus waits: its time-out bounds the whole report however the bytes
// arrive, and a Cancel from another thread ends it at once and for good.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/bus/bus_backend.h"
#include "device/bus/bus_frame.h"
#include "tests/device/bus_fixture.h"
#include "tests/support/blocked_thread.h"

namespace tessavo::testing {
namespace {

using namespace std::chrono_literals;

// One byte-exact piece of what the device sends, after a pause.
struct Piece {
  std::chrono::milliseconds pauseBefore{0};
  std::vector<std::uint8_t> bytes;
};

// A device that takes one connection, describes itself and then sends the pieces it was given,
// each after its pause: a report can arrive split anywhere, and as slowly as a test needs.
class PieceDevice {
 public:
  PieceDevice(const std::filesystem::path& socketPath, std::vector<Piece> pieces) {
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (m_listenFd < 0 ||
        bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 4) != 0) {
      ADD_FAILURE() << "cannot listen on " << socketPath;
      return;
    }
    m_thread = std::thread([this, pieces = std::move(pieces)] { Serve(pieces); });
  }

  // Returns once the host closed its end.
  ~PieceDevice() {
    if (m_thread.joinable()) {
      m_thread.join();
    }
    close(m_listenFd);
  }

  PieceDevice(const PieceDevice&) = delete;
  PieceDevice& operator=(const PieceDevice&) = delete;

 private:
  void Serve(const std::vector<Piece>& pieces) const {
    const int fd = accept(m_listenFd, nullptr, nullptr);
    if (fd < 0) {
      return;
    }
    const std::vector<std::uint8_t> description = bus::EncodeDescription({.vendorId = 0x4242,
                                                                          .productId = 0xC003,
                                                                          .inputReportByteLength = 11,
                                                                          .outputReportByteLength = 2244});
    bool sending = SendAll(fd, description);
    for (auto piece = pieces.begin(); sending && piece != pieces.end(); ++piece) {
      std::this_thread::sleep_for(piece->pauseBefore);
      sending = SendAll(fd, piece->bytes);
    }
    std::uint8_t ignored[64];
    while (recv(fd, ignored, sizeof ignored, 0) > 0) {
    }
    close(fd);
  }

  static bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  int m_listenFd = -1;
  std::thread m_thread;
};

class BusReadTest : public BusTest {
 protected:
  void TearDown() override {
    if (m_handle != INVALID_HID_HANDLE) {
      m_backend->Close(m_handle);
    }
    m_pieceDevice.reset();
    BusTest::TearDown();
  }

  std::filesystem::path SocketPath() const { return m_busDirectory / "console.sock"; }

  HidHandle OpenReadHandle() {
    m_handle = m_backend->Open(SocketPath().string(), OpenMode::Overlapped);
    EXPECT_NE(m_handle, INVALID_HID_HANDLE) << m_backend->LastError().message;
    return m_handle;
  }

  ReadOutcome Read(std::chrono::milliseconds timeout, std::vector<std::uint8_t>& report) {
    report.assign(11, 0xEE);
    std::size_t received = 0;
    const ReadOutcome outcome = m_backend->Read(m_handle, report, timeout, received);
    report.resize(received);
    return outcome;
  }

  std::unique_ptr<PieceDevice> m_pieceDevice;
  HidHandle m_handle = INVALID_HID_HANDLE;
};

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST_F(BusReadTest, AReportThatArrivesInPiecesIsReadWhole) {
  const Frame frame = InputFrame(0x01, "ACK");
  const std::vector<std::uint8_t> report = Slice(frame, bus::FRAME_HEADER_LENGTH, frame.size());
  // Split inside the header and inside the body, with pauses a single receive would not outlast.
  m_pieceDevice =
      std::make_unique<PieceDevice>(SocketPath(), std::vector<Piece>{{0ms, Slice(frame, 0, 2)},
                                                                     {30ms, Slice(frame, 2, 7)},
                                                                     {30ms, Slice(frame, 7, frame.size())}});
  ASSERT_NE(OpenReadHandle(), INVALID_HID_HANDLE);
  std::vector<std::uint8_t> read;
  ASSERT_EQ(Read(GENEROUS, read), ReadOutcome::Report);
  EXPECT_EQ(read, report);
}

TEST_F(BusReadTest, TheTimeOutBoundsTheWholeReportNotEachPiece) {
  // One byte every 100 ms: each receive gets something well within the time-out, the report
  // as a whole comes only after 1.5 s.
  const Frame frame = InputFrame(0x01, "ACK");
  std::vector<Piece> trickle;
  for (std::size_t at = 0; at < frame.size(); ++at) {
    trickle.push_back({100ms, Slice(frame, at, at + 1)});
  }
  m_pieceDevice = std::make_unique<PieceDevice>(SocketPath(), std::move(trickle));
  ASSERT_NE(OpenReadHandle(), INVALID_HID_HANDLE);
  std::vector<std::uint8_t> read;
  EXPECT_EQ(Read(350ms, read), ReadOutcome::TimedOut);
  EXPECT_TRUE(read.empty());
}

TEST_F(BusReadTest, ASilentConsoleTimesTheReadOut) {
  ScriptedBusDevice& console = AddDevice();
  ASSERT_NE(OpenReadHandle(), INVALID_HID_HANDLE);
  std::vector<std::uint8_t> read;
  EXPECT_EQ(Read(50ms, read), ReadOutcome::TimedOut);
  EXPECT_EQ(Read(0ms, read), ReadOutcome::TimedOut);
  // The handle still reads what comes next.
  console.Send({InputFrame(0x01)});
  ASSERT_EQ(Read(GENEROUS, read), ReadOutcome::Report);
  EXPECT_EQ(read.size(), 11U);
}

TEST_F(BusReadTest, CancelEndsAWaitingReadAndEveryLaterOne) {
  AddDevice();
  ASSERT_NE(OpenReadHandle(), INVALID_HID_HANDLE);
  std::atomic<pid_t> reader = 0;
  auto pending = std::async(std::launch::async, [this, &reader] {
    reader = test_support::CurrentThreadId();
    std::vector<std::uint8_t> read;
    return Read(60s, read);
  });
  // The read waiting in its receive is the case that needs the wake-up (a read that starts later
  // finds the cancel kept for it, the last read below).
  ASSERT_TRUE(WaitUntil([&] { return reader != 0; }));
  EXPECT_TRUE(test_support::WaitUntilBlockedIn(reader, SYS_recvfrom)) << "the read never came to its receive";
  m_backend->Cancel(m_handle);
  ASSERT_EQ(pending.wait_for(GENEROUS), std::future_status::ready);
  EXPECT_EQ(pending.get(), ReadOutcome::Cancelled);
  std::vector<std::uint8_t> read;
  EXPECT_EQ(Read(60s, read), ReadOutcome::Cancelled);
}

}  // namespace
}  // namespace tessavo::testing
