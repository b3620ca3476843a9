// SPDX-License-Identifier: MIT
#pragma once

// Counts the times a folder is opened for listing, as the system reports them (inotify): how a test
// sees that a program has looked at its bus folder so many times, whatever the machine's load, where
// a fixed sleep may see none of its looks. Linux only.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace tessavo::cli::testing {

class FolderListings {
 public:
  explicit FolderListings(const std::filesystem::path& folder)
      : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (m_fd < 0 || inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ONLYDIR) < 0) {
      throw std::runtime_error("cannot watch " + folder.string());
    }
  }
  ~FolderListings() { close(m_fd); }
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  // True once the folder has been opened `count` more times since the last call (or since the
  // watch began), false when `timeout` passed first.
  bool WaitFor(unsigned count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    unsigned seen = 0;
    while (seen < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{.fd = m_fd, .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = read(m_fd, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Only the folder's own opens: an event with a name is a file in it.
        if ((event->mask & IN_OPEN) != 0 && event->len == 0) {
          ++seen;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return true;
  }

 private:
  int m_fd;
};

}  // namespace tessavo::cli::testing
