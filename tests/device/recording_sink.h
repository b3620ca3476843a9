// SPDX-License-Identifier: MIT
#pragma once

// A front end's report queue as the tests need it: records every report the reader posts, with what
// the shared flags said at that moment, and lets the test wait for them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "device/report_sink.h"
#include "transfer/shared_flags.h"

namespace tessavo::testing {

struct Post {
  DeviceReport report;
  bool armedAtPost = false;
  std::size_t probeAtPost = 0;  // what the test's probe said when the report was posted
  std::chrono::steady_clock::time_point at;
};

class RecordingSink final : public ReportSink {
 public:
  bool PostDeviceReport(DeviceReport report) override {
    const std::size_t probe = m_probe ? m_probe() : 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    m_posts.push_back(
        {.report = std::move(report), .armedAtPost = g_readerArmed.Load(), .probeAtPost = probe, .at = now});
    m_changed.notify_all();
    return true;
  }

  // Called on the reader thread at each post, before it is recorded. Set before the reader starts.
  void SetProbe(std::function<std::size_t()> probe) { m_probe = std::move(probe); }

  bool WaitForPosts(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_posts.size() >= count; });
  }

  std::vector<Post> Posts() const {
    std::lock_guard lock(m_mutex);
    return m_posts;
  }

 private:
  std::function<std::size_t()> m_probe;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<Post> m_posts;  // guarded by m_mutex
};

}  // namespace tessavo::testing
