// SPDX-License-Identifier: MIT
#pragma once

// A file descriptor that another thread makes readable to end a poll at once: how Cancel reaches a
// read that is waiting for the device. Signals stick until consumed, so a Cancel that comes just
// before the read starts still ends it.

namespace tessavo {

class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  bool Valid() const { return m_readFd >= 0; }
  int PollFd() const { return m_readFd; }
  void Signal();
  // Takes back every signal given so far; true when there was one.
  bool Consume();

 private:
  int m_readFd = -1;
  int m_writeFd = -1;  // the same descriptor as m_readFd where the system has eventfd
};

}  // namespace tessavo
