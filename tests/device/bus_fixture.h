// SPDX-License-Identifier: MIT
#pragma once

// A temporary virtual bus with the device layer over it: what most device tests start from.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "device/bus/bus_backend.h"
#include "device/device_access.h"
#include "tests/device/recording_sink.h"
#include "tests/device/scripted_bus_device.h"
#include "tests/support/wait_bound.h"
#include "tests/support/wait_until.h"
#include "transfer/shared_flags.h"
#include "transfer/wire_format.h"

namespace tessavo::testing {

using test_support::GENEROUS;
using test_support::WaitUntil;

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedFlags();
    std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-bus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_busDirectory = pattern;
    m_backend = MakeVirtualBusBackend(m_busDirectory);
  }

  void TearDown() override {
    m_access.reset();
    m_devices.clear();
    std::filesystem::remove_all(m_busDirectory);
    ResetSharedFlags();
  }

  ScriptedBusDevice& AddDevice(ScriptedBusDevice::Options options = {}) {
    m_devices.push_back(std::make_unique<ScriptedBusDevice>(m_busDirectory, std::move(options)));
    return *m_devices.back();
  }

  DeviceAccess& Access(DeviceOptions options = {}) {
    m_access = std::make_unique<DeviceAccess>(*m_backend, m_sink, std::move(options));
    return *m_access;
  }

  // What the controller does on the tick that finds the console: open it, wake it, arm, start reading.
  void Connect(DeviceAccess& access) {
    ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    m_report.EnsureLength(access.OutputReportByteLength());
    m_report.SetWakeUp();
    ASSERT_TRUE(access.WriteReport(m_report));
    g_readerArmed = true;
    g_connState = ConnState::Connected;
    access.StartReader();
  }

  std::filesystem::path m_busDirectory;
  std::unique_ptr<HidBackend> m_backend;
  RecordingSink m_sink;
  OutputReport m_report;
  std::vector<std::unique_ptr<ScriptedBusDevice>> m_devices;
  std::unique_ptr<DeviceAccess> m_access;
};

}  // namespace tessavo::testing
