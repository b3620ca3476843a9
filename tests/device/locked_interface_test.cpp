// SPDX-License-Identifier: MIT
// Interfaces this user may not open: a console among them is named in the log with the fix (once,
// not on every tick), other devices are passed over in silence, and a system that lists ids lets the
// presence test open nothing at all.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "device/interface_list.h"
#include "tests/device/recording_sink.h"
#include "transfer/shared_flags.h"
#include "transfer/wire_format.h"

namespace tessavo::testing {
namespace {

constexpr HidAttributes CONSOLE_IDS{DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID};
constexpr HidAttributes KEYBOARD_IDS{0x046D, 0xC31C};

// Interfaces with ids the system lists without opening, some of them locked.
class ListingBackend final : public HidBackend {
 public:
  struct Interface {
    HidAttributes ids;
    bool locked = false;
    ClaimOutcome claim = ClaimOutcome::Claimed;  // what claiming it comes to
    // What a look without claiming says; by default, whether the claim would find it in use. It may
    // differ: another updater takes the console between the look and the claim.
    std::optional<bool> claimedElsewhere;
  };
  explicit ListingBackend(std::map<std::string, Interface> interfaces)
      : m_interfaces(std::move(interfaces)) {}

  std::vector<std::string> EnumerateInterfaces() override {
    std::vector<std::string> paths;
    for (const auto& entry : m_interfaces) {
      paths.push_back(entry.first);
    }
    return paths;
  }
  std::optional<HidAttributes> PeekAttributes(const std::string& path) override {
    return m_interfaces.at(path).ids;
  }
  HidHandle Open(const std::string& path, OpenMode) override {
    ++opens;
    const Interface& interface = m_interfaces.at(path);
    m_error = interface.locked ? HidError{13, "Permission denied", true} : HidError{0, "Success", false};
    if (interface.locked) {
      return INVALID_HID_HANDLE;
    }
    m_open[++m_lastHandle] = path;
    return m_lastHandle;
  }
  bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
    attributes = m_interfaces.at(m_open.at(handle)).ids;
    return true;
  }
  bool GetCaps(HidHandle, HidCaps& caps) override {
    caps = {11, 2244};
    return true;
  }
  bool Write(HidHandle handle, std::span<const std::uint8_t>) override {
    ++writes[m_open.at(handle)];
    return true;
  }
  ReadOutcome Read(HidHandle, std::span<std::uint8_t>, std::chrono::milliseconds, std::size_t&) override {
    return ReadOutcome::Gone;
  }
  void Cancel(HidHandle) override {}
  bool Close(HidHandle handle) override {
    m_error = HidError{0, "Success", false};
    return m_open.erase(handle) == 1;
  }
  HidError LastError() override { return m_error; }
  ClaimOutcome Claim(HidHandle handle) override { return m_interfaces.at(m_open.at(handle)).claim; }
  bool ClaimedElsewhere(const std::string& path) override {
    const Interface& interface = m_interfaces.at(path);
    return interface.claimedElsewhere.value_or(interface.claim == ClaimOutcome::InUse);
  }

  std::size_t OpenHandles() const { return m_open.size(); }
  int opens = 0;
  std::map<std::string, int> writes;  // reports written, by interface

 private:
  std::map<std::string, Interface> m_interfaces;
  std::map<HidHandle, std::string> m_open;
  HidHandle m_lastHandle = 0;
  HidError m_error;
};

TEST(LockedInterfaceTest, LockedConsoleIsNamedOnceAndLockedKeyboardNotAtAll) {
  ListingBackend backend({{"/dev/hidraw0", {KEYBOARD_IDS, true}},
                          {"/dev/hidraw1", {CONSOLE_IDS, true}},
                          {"/dev/hidraw2", {CONSOLE_IDS, false}}});
  RecordingSink sink;
  DeviceAccess access(backend, sink);

  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  const auto& lines = access.Log().Lines();
  ASSERT_EQ(lines.size(), 6U);
  EXPECT_EQ(lines[0], PermissionAdvice("/dev/hidraw1"));
  EXPECT_NE(lines[0].find("/dev/hidraw1"), std::string::npos);
  EXPECT_NE(lines[0].find("70-tessavo.rules"), std::string::npos);
  EXPECT_EQ(lines[1], "HidD_GetPreparsedData: Success");

  // The next tick's search says nothing new about the locked console.
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(lines.size(), 6U + 2U + 4U);
  EXPECT_EQ(backend.OpenHandles(), 2U);
}

// With only a locked console there, the search tells the connection line the fix on every tick,
// not once: switching on is not what the user has to do. A console free again takes the line back.
TEST(LockedInterfaceTest, ALockedConsoleGivesTheFixForTheConnectionLine) {
  ListingBackend backend({{"/dev/hidraw0", {KEYBOARD_IDS, true}}, {"/dev/hidraw1", {CONSOLE_IDS, true}}});
  RecordingSink sink;
  DeviceAccess access(backend, sink);
  EXPECT_TRUE(access.BlockedText().empty());
  for (int tick = 0; tick < 2; ++tick) {
    ASSERT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    EXPECT_EQ(access.BlockedText(), PermissionLine("/dev/hidraw1")) << tick;
  }
  EXPECT_NE(access.BlockedText().find("udev rule"), std::string::npos);
  EXPECT_NE(access.BlockedText().find("switch it off and on"), std::string::npos);
  const std::vector<std::string> notices = access.TakeNotices();
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_NE(notices[0].find("switch the console off and on again"), std::string::npos) << notices[0];

  ListingBackend unlocked({{"/dev/hidraw1", {CONSOLE_IDS, false}}});
  DeviceAccess again(unlocked, sink);
  ASSERT_TRUE(again.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_TRUE(again.BlockedText().empty());
}

TEST(LockedInterfaceTest, ListedIdsLetThePresenceTestOpenNothing) {
  ListingBackend backend({{"/dev/hidraw0", {KEYBOARD_IDS, false}}, {"/dev/hidraw1", {CONSOLE_IDS, true}}});
  RecordingSink sink;
  DeviceAccess access(backend, sink);

  EXPECT_TRUE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(backend.opens, 0);
  EXPECT_TRUE(access.Log().Lines().empty());
}

TEST(LockedInterfaceTest, ListShowsIdsOfLockedInterfacesAndMarksConsoles) {
  ListingBackend backend({{"/dev/hidraw0", {KEYBOARD_IDS, false}}, {"/dev/hidraw1", {CONSOLE_IDS, true}}});
  const std::vector<InterfaceInfo> interfaces = ListInterfaces(backend);
  ASSERT_EQ(interfaces.size(), 2U);
  EXPECT_FALSE(interfaces[0].isConsole);
  EXPECT_FALSE(interfaces[0].permissionDenied);
  EXPECT_TRUE(interfaces[1].isConsole);
  EXPECT_TRUE(interfaces[1].permissionDenied);
  EXPECT_EQ(interfaces[1].error, "Permission denied");
  EXPECT_EQ(backend.OpenHandles(), 0U);
}

// A console that cannot be claimed is not taken: nothing stays open, the user hears of it once, and
// a console free beside it is taken instead.
TEST(LockedInterfaceTest, AConsoleThatCannotBeClaimedIsPassedOverAndToldOnce) {
  for (const ClaimOutcome outcome : {ClaimOutcome::InUse, ClaimOutcome::Failed}) {
    SCOPED_TRACE(outcome == ClaimOutcome::InUse ? "in use by another updater" : "the claim failed");
    ListingBackend backend({{"/dev/hidraw1", {CONSOLE_IDS, false, outcome}}});
    RecordingSink sink;
    DeviceAccess access(backend, sink);
    EXPECT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    EXPECT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    EXPECT_EQ(backend.OpenHandles(), 0U);
    const std::string told(outcome == ClaimOutcome::InUse ? NOTICE_IN_USE : NOTICE_CLAIM_FAILED);
    EXPECT_EQ(access.TakeNotices(), std::vector<std::string>{told});
    EXPECT_TRUE(access.TakeNotices().empty());
    // ... while every search says whether another updater is why.
    EXPECT_EQ(access.InUseElsewhere(), outcome == ClaimOutcome::InUse);
    // Not one to be switched off either, while another updater has it.
    EXPECT_EQ(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID), outcome != ClaimOutcome::InUse);
  }

  ListingBackend two({{"/dev/hidraw1", {CONSOLE_IDS, false, ClaimOutcome::InUse}},
                      {"/dev/hidraw2", {CONSOLE_IDS, false, ClaimOutcome::Claimed}}});
  RecordingSink sink;
  DeviceAccess access(two, sink);
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(two.OpenHandles(), 2U);
  EXPECT_TRUE(access.InUseElsewhere());  // passed over on the way to the free one
  // The one this updater holds is present to it, though the backend says it is claimed.
  EXPECT_TRUE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
}

// `list --identify` wakes a console only once it has claimed it, as an update does: one that another
// updater holds, or that cannot be claimed, gets nothing written and is listed as it is.
struct IdentifyCase {
  const char* name;
  ClaimOutcome claim;
  std::optional<bool> claimedElsewhere;
  bool inUse;  // as listed
  int writes;  // to the console
};

class ListWithIdentify : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(ListWithIdentify, WritesOnlyToAConsoleItClaimed) {
  const IdentifyCase& tested = GetParam();
  ListingBackend backend({{"/dev/hidraw0", {KEYBOARD_IDS, false}},
                          {"/dev/hidraw1", {CONSOLE_IDS, false, tested.claim, tested.claimedElsewhere}}});
  const std::vector<InterfaceInfo> interfaces = ListInterfaces(
      backend, ListRequest{.identify = true, .identifyTimeout = std::chrono::milliseconds(50)});
  ASSERT_EQ(interfaces.size(), 2U);
  EXPECT_EQ(interfaces[1].inUse, tested.inUse);
  EXPECT_FALSE(interfaces[1].model);
  EXPECT_EQ(backend.writes["/dev/hidraw1"], tested.writes);
  EXPECT_EQ(backend.writes["/dev/hidraw0"], 0);
  EXPECT_EQ(backend.OpenHandles(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ListWithIdentify,
    ::testing::Values(IdentifyCase{"Free", ClaimOutcome::Claimed, std::nullopt, false, 1},
                      IdentifyCase{"InUse", ClaimOutcome::InUse, std::nullopt, true, 0},
                      IdentifyCase{"TakenAfterTheLook", ClaimOutcome::InUse, false, true, 0},
                      IdentifyCase{"ClaimFailed", ClaimOutcome::Failed, std::nullopt, false, 0},
                      IdentifyCase{"ClaimUnsupported", ClaimOutcome::Unsupported, false, false, 0}),
    [](const ::testing::TestParamInfo<IdentifyCase>& tested) { return std::string(tested.param.name); });

// A console that a backend offers, with no Claim of its own: the one-updater rule cannot be kept
// through it, so it is never taken and nothing is written to it.
class BackendWithoutClaim final : public HidBackend {
 public:
  std::vector<std::string> EnumerateInterfaces() override { return {"console"}; }
  HidHandle Open(const std::string&, OpenMode) override { return ++m_lastHandle; }
  bool GetAttributes(HidHandle, HidAttributes& attributes) override {
    attributes = CONSOLE_IDS;
    return true;
  }
  bool GetCaps(HidHandle, HidCaps& caps) override {
    caps = {11, 2244};
    return true;
  }
  bool Write(HidHandle, std::span<const std::uint8_t>) override {
    ++writes;
    return true;
  }
  ReadOutcome Read(HidHandle, std::span<std::uint8_t>, std::chrono::milliseconds, std::size_t&) override {
    return ReadOutcome::TimedOut;
  }
  void Cancel(HidHandle) override {}
  bool Close(HidHandle) override { return true; }
  HidError LastError() override { return HidError{0, "Success", false}; }

  int writes = 0;

 private:
  HidHandle m_lastHandle = 0;
};

TEST(LockedInterfaceTest, ABackendWithoutItsOwnClaimCannotClaim) {
  BackendWithoutClaim backend;
  RecordingSink sink;
  DeviceAccess access(backend, sink);
  EXPECT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(access.TakeNotices(), std::vector<std::string>{std::string(NOTICE_CLAIM_FAILED)});
  EXPECT_EQ(access.Log().Lines(), std::vector<std::string>{"Claim: this backend cannot claim a console"});
  // Nor is it taken for one to be switched off: nobody can vouch that it is free.
  EXPECT_FALSE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));

  const std::vector<InterfaceInfo> listed = ListInterfaces(
      backend, ListRequest{.identify = true, .identifyTimeout = std::chrono::milliseconds(50)});
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_FALSE(listed[0].model);
  EXPECT_EQ(backend.writes, 0);
}

}  // namespace
}  // namespace tessavo::testing
