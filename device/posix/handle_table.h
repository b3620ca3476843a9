// SPDX-License-Identifier: MIT
#pragma once

// The open handles of a Unix backend: each maps to the object that serves it. Open and Close come on
// the UI thread and Read on the reader, so the table has a lock; an object stays where it is until
// Close, and the device layer never closes a handle that the other thread is using, so a pointer
// found here outlives the call that looked it up.

#include <cerrno>
#include <map>
#include <memory>

#include "device/hid_backend.h"
#include "device/posix/backend_error.h"
#include "os/thread_annotations.h"

namespace tessavo {

template <typename Entry>
class HandleTable {
 public:
  HidHandle Add(std::unique_ptr<Entry> entry) {
    const MutexLock lock(m_mutex);
    const HidHandle handle = m_nextHandle++;
    m_entries.emplace(handle, std::move(entry));
    return handle;
  }

  // Nothing, and EBADF as the calling thread's error, for a handle that is not open.
  Entry* Find(HidHandle handle) {
    const MutexLock lock(m_mutex);
    const auto found = m_entries.find(handle);
    if (found == m_entries.end()) {
      RecordBackendError(EBADF);
      return nullptr;
    }
    return found->second.get();
  }

  bool Close(HidHandle handle) {
    const MutexLock lock(m_mutex);
    if (m_entries.erase(handle) == 0) {
      RecordBackendError(EBADF);
      return false;
    }
    RecordBackendError(0);
    return true;
  }

 private:
  Mutex m_mutex;
  std::map<HidHandle, std::unique_ptr<Entry>> m_entries TESSAVO_GUARDED_BY(m_mutex);
  HidHandle m_nextHandle TESSAVO_GUARDED_BY(m_mutex) = 1;
};

}  // namespace tessavo
