// SPDX-License-Identifier: MIT
// A folder the interfaces are listed from that this user may not read is reported, not taken for an
// empty bus: by the virtual bus and the hidraw backend, and by the device layer once, with the fix,
// and on every search for the connection line.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/bus/bus_backend.h"
#include "device/device_access.h"
#include "device/hidraw/backend_hidraw.h"
#include "device/interface_list.h"
#include "tests/device/recording_sink.h"
#include "transfer/wire_format.h"

namespace tessavo::testing {
namespace {

namespace fs = std::filesystem;

// A tree of its own: `bus` (a folder with one socket-named file), `class/hidraw0`, `dev/hidraw0`.
class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "tessavo-unreadable-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      root = pattern;
    }
    fs::create_directories(root / "bus");
    fs::create_directories(root / "class" / "hidraw0" / "device");
    std::ofstream(root / "class" / "hidraw0" / "device" / "uevent") << "HID_ID=0003:00004242:0000C003\n";
    fs::create_directories(root / "dev");
    std::ofstream(root / "dev" / "hidraw0") << "";
  }
  ~Tree() {
    std::error_code ignored;
    fs::permissions(root / "bus", fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Replaces the folder at `relative` with a plain file.
  void MakeFile(const std::string& relative) const {
    fs::remove_all(root / relative);
    std::ofstream(root / relative) << "not a folder\n";
  }

  fs::path root;
};

struct UnreadableCase {
  const char* name;
  std::function<void(const Tree&)> spoil;
  bool hidraw;                       // which backend looks
  std::optional<ListedPlace> place;  // nothing: the listing is sound
  const char* where;                 // the folder named, under the tree
  bool permissionDenied;
};

std::unique_ptr<HidBackend> BackendFor(const UnreadableCase& test, const Tree& tree) {
  return test.hidraw ? MakeHidrawBackend(tree.root / "class", tree.root / "dev")
                     : MakeVirtualBusBackend(tree.root / "bus");
}

class UnreadableListingTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableListingTest, TheBackendSaysWhichFolderItCouldNotRead) {
  const Tree tree;
  GetParam().spoil(tree);
  const std::unique_ptr<HidBackend> backend = BackendFor(GetParam(), tree);
  const std::vector<std::string> paths = backend->EnumerateInterfaces();
  const std::optional<UnreadablePlace> failure = backend->LastEnumerationFailure();
  ASSERT_EQ(failure.has_value(), GetParam().place.has_value());
  if (!failure) {
    return;
  }
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(failure->place, *GetParam().place);
  EXPECT_EQ(failure->path, (tree.root / GetParam().where).string());
  EXPECT_EQ(failure->error.permissionDenied, GetParam().permissionDenied);
  EXPECT_NE(failure->error.code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnreadableListingTest,
    ::testing::Values(
        // The bus folder's bits are read as for an ordinary user, so this locks out root as well.
        UnreadableCase{"BusFolderWithoutRights",
                       [](const Tree& tree) { fs::permissions(tree.root / "bus", fs::perms::none); }, false,
                       ListedPlace::BusFolder, "bus", true},
        UnreadableCase{"BusFolderWithoutSearchRight",
                       [](const Tree& tree) { fs::permissions(tree.root / "bus", fs::perms::owner_read); },
                       false, ListedPlace::BusFolder, "bus", true},
        UnreadableCase{"BusFolderThatIsAFile", [](const Tree& tree) { tree.MakeFile("bus"); }, false,
                       ListedPlace::BusFolder, "bus", false},
        // No console was ever switched on: an empty bus, not a fault.
        UnreadableCase{"BusFolderNotThereYet", [](const Tree& tree) { fs::remove_all(tree.root / "bus"); },
                       false, std::nullopt, "", false},
        UnreadableCase{"HidrawListThatIsAFile", [](const Tree& tree) { tree.MakeFile("class"); }, true,
                       ListedPlace::HidrawList, "class", false},
        UnreadableCase{"HidrawNodesFolderThatIsAFile", [](const Tree& tree) { tree.MakeFile("dev"); }, true,
                       ListedPlace::HidrawNodes, "dev", false},
        // No HID driver loaded: nothing plugged in.
        UnreadableCase{"HidrawListNotThere", [](const Tree& tree) { fs::remove_all(tree.root / "class"); },
                       true, std::nullopt, "", false},
        UnreadableCase{"HidrawSound", [](const Tree&) {}, true, std::nullopt, "", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UnreadableListingTest, TheDeviceLayerTellsOnceAndTheLineEverySearch) {
  const Tree tree;
  fs::permissions(tree.root / "bus", fs::perms::none);
  const std::unique_ptr<HidBackend> backend = MakeVirtualBusBackend(tree.root / "bus");
  RecordingSink sink;
  DeviceAccess access(*backend, sink);
  const std::string bus = (tree.root / "bus").string();
  for (int tick = 0; tick < 3; ++tick) {
    ASSERT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    EXPECT_EQ(access.BlockedText().rfind("Cannot read " + bus + ":", 0), 0U) << access.BlockedText();
  }
  const std::vector<std::string> notices = access.TakeNotices();
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_EQ(notices[0].rfind("Cannot read " + bus + " (Permission denied)", 0), 0U) << notices[0];
  EXPECT_NE(notices[0].find("chmod u+rx"), std::string::npos) << notices[0];
  EXPECT_EQ(access.Log().Lines().size(), 1U);

  // Readable again: the line is free for asking to switch on, and a new lock is told again.
  fs::permissions(tree.root / "bus", fs::perms::owner_all);
  ASSERT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_TRUE(access.BlockedText().empty());
  fs::permissions(tree.root / "bus", fs::perms::none);
  ASSERT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(access.TakeNotices().size(), 1U);
}

}  // namespace
}  // namespace tessavo::testing
