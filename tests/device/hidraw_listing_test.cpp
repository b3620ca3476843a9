// SPDX-License-Identifier: MIT
// How the hidraw backend lists nodes and reads their ids from sysfs, against a tree of our own (the
// test machine need not have any HID device).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "device/hidraw/backend_hidraw.h"
#include "device/hidraw/hidraw_uevent.h"
#include "tests/device/recording_sink.h"

namespace tessavo {
namespace {

// Checks how hidraw nodes are listed, identified, opened and read, without any real HID device.
// Table-driven tests feed text straight to the parsers for uevent ids and USB port paths, where an
// empty optional means that the text must be refused. The fixture tests first build a small tree
// with a "class" and a "dev" directory below a temporary root, then point a backend at both: ids
// and names come from the first, opened nodes from the second. The last test puts DeviceAccess on
// top of such a backend to see what reaches the log.
struct UeventCase {
  const char* name;
  const char* uevent;
  std::optional<HidAttributes> expected;
};

class UeventTest : public ::testing::TestWithParam<UeventCase> {};

TEST_P(UeventTest, GivesTheIdsOfTheHidIdLine) {
  const auto attributes = ParseHidUevent(GetParam().uevent);
  // Has to stop the test on a mismatch, because the branch below reads the expected ids without
  // checking that there are any.
  ASSERT_EQ(attributes.has_value(), GetParam().expected.has_value());
  if (attributes) {
    EXPECT_EQ(attributes->vendorId, GetParam().expected->vendorId);
    EXPECT_EQ(attributes->productId, GetParam().expected->productId);
  }
}

// The ids are written with eight hex digits but must fit in sixteen bits: 00014242 is refused, not
// cut down to 4242. The HID_ID line may stand anywhere in the text, in either letter case, and may
// lack its final newline.
INSTANTIATE_TEST_SUITE_P(
    Lines, UeventTest,
    ::testing::Values(
        UeventCase{"Console",
                   "DRIVER=hid-generic\nHID_ID=0003:00004242:0000C003\nHID_NAME=Marvek Tessavo\n"
                   "MODALIAS=hid:b0003g0001v00004242p0000C003\n",
                   HidAttributes{0x4242, 0xC003}},
        UeventCase{"LowerCaseLastLineWithoutNewline", "HID_NAME=x\nHID_ID=0005:0000046d:0000b01a",
                   HidAttributes{0x046D, 0xB01A}},
        UeventCase{"NoHidIdLine", "DRIVER=hid-generic\nHID_NAME=x\n", std::nullopt},
        UeventCase{"VendorWiderThanSixteenBits", "HID_ID=0003:00014242:0000C003\n", std::nullopt},
        UeventCase{"MissingField", "HID_ID=0003:00004242\n", std::nullopt},
        UeventCase{"NotHex", "HID_ID=0003:0000424G:0000C003\n", std::nullopt},
        UeventCase{"EmptyField", "HID_ID=0003::0000C003\n", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

class HidrawListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-sysfs-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    std::filesystem::create_directories(m_root / "dev");
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  // Makes a node in both halves of the tree: a class entry whose uevent file has only the HID_ID
  // line, and an empty plain file in place of the device node. Here "device" is a real directory,
  // not a link as in the kernel's tree.
  void AddNode(const std::string& name, const std::string& hidId) {
    std::filesystem::create_directories(m_root / "class" / name / "device");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a backend reads it.
    std::ofstream(m_root / "class" / name / "device" / "uevent") << "HID_ID=" << hidId << "\n";
    std::ofstream(m_root / "dev" / name) << "";
  }

  std::filesystem::path m_root;
};

TEST_F(HidrawListingTest, ListsNodesByNumberAndReadsIdsWithoutOpening) {
  AddNode("hidraw10", "0003:0000046D:0000C31C");
  AddNode("hidraw2", "0003:00004242:0000C003");
  AddNode("hidraw0", "0003:0000046D:0000C077");
  std::filesystem::create_directories(m_root / "class" / "hidrawx");  // not a node
  const auto backend = MakeHidrawBackend(m_root / "class", m_root / "dev");

  const auto dev = [this](const char* name) { return (m_root / "dev" / name).string(); };
  // The order is by number: sorted as text, hidraw10 would come before hidraw2.
  EXPECT_EQ(backend->EnumerateInterfaces(),
            (std::vector<std::string>{dev("hidraw0"), dev("hidraw2"), dev("hidraw10")}));

  const auto console = backend->PeekAttributes(dev("hidraw2"));
  ASSERT_TRUE(console.has_value());
  EXPECT_EQ(console->vendorId, 0x4242);
  EXPECT_EQ(console->productId, 0xC003);
  // No class entry was made for hidraw7, so there are no ids to give.
  EXPECT_FALSE(backend->PeekAttributes(dev("hidraw7")).has_value());

  // The ids of an open node come from the same place.
  const HidHandle handle = backend->Open(dev("hidraw2"), OpenMode::Synchronous);
  ASSERT_NE(handle, INVALID_HID_HANDLE);
  HidAttributes attributes;
  EXPECT_TRUE(backend->GetAttributes(handle, attributes));
  EXPECT_EQ(attributes.productId, 0xC003);
  // A plain file has no report descriptor: the capabilities cannot be had, and the log says why.
  HidCaps caps;
  EXPECT_FALSE(backend->GetCaps(handle, caps));
  EXPECT_FALSE(backend->LastError().message.empty());
  EXPECT_TRUE(backend->Close(handle));
}

struct PortPathCase {
  const char* name;
  const char* busnum;
  const char* devpath;
  std::optional<std::string> port;
};

class PortPathTest : public ::testing::TestWithParam<PortPathCase> {};

// The port is the bus number, a dash and the device path: "3" and "1.4.2" give "3-1.4.2". A
// newline at the end of either value is dropped, since sysfs files end with one.
TEST_P(PortPathTest, IsTheKernelsNameOfTheUsbPort) {
  EXPECT_EQ(UsbPortPath(GetParam().busnum, GetParam().devpath), GetParam().port);
}

// The refused cases show the rule for both parts: the bus must be digits only, and the device path
// must be digits separated by single dots, with neither of them empty.
INSTANTIATE_TEST_SUITE_P(Attributes, PortPathTest,
                         ::testing::Values(PortPathCase{"RootPort", "1\n", "2\n", std::string("1-2")},
                                           PortPathCase{"BehindTwoHubs", "3", "1.4.2",
                                                        std::string("3-1.4.2")},
                                           PortPathCase{"NoBus", "", "2", std::nullopt},
                                           PortPathCase{"NoDevpath", "1", "", std::nullopt},
                                           PortPathCase{"BusWithADot", "1.2", "2", std::nullopt},
                                           PortPathCase{"EmptyStep", "1", "2..3", std::nullopt},
                                           PortPathCase{"NotDigits", "1", "2.x", std::nullopt}),
                         [](const auto& test) { return std::string(test.param.name); });

// A value runs to the end of its line, so the colons and the slash in HID_PHYS belong to it. A key
// that is absent (HID_NAME in the second text) and one with nothing after the equals sign
// (HID_UNIQ) both give an empty string.
TEST(UeventNames, GivesNameSerialAndPhysicalPathAndEmptyForWhatIsMissing) {
  const HidUeventNames names = ParseHidUeventNames(
      "DRIVER=hid-generic\nHID_ID=0003:00004242:0000C003\nHID_NAME=Marvek "
      "Tessavo\nHID_PHYS=usb-0000:00:14.0-2.3/"
      "input0\nHID_UNIQ=TSV-00417\n");
  EXPECT_EQ(names.name, "Marvek Tessavo");
  EXPECT_EQ(names.uniq, "TSV-00417");
  EXPECT_EQ(names.phys, "usb-0000:00:14.0-2.3/input0");
  const HidUeventNames bare = ParseHidUeventNames("HID_ID=0003:00004242:0000C003\nHID_UNIQ=\n");
  EXPECT_EQ(bare.name, "");
  EXPECT_EQ(bare.uniq, "");
  EXPECT_EQ(bare.phys, "");
}

// The kernel's tree: the class entry's "device" leads to the HID device, below the USB interface,
// below the USB device that holds "busnum" and "devpath".
TEST_F(HidrawListingTest, IdentityComesFromTheUeventAndTheUsbDeviceAbove) {
  const auto usbDevice = m_root / "devices" / "usb1" / "1-2" / "1-2.3";
  const auto hidDevice = usbDevice / "1-2.3:1.0" / "0003:4242:C003.0007";
  std::filesystem::create_directories(hidDevice);
  std::ofstream(usbDevice / "busnum") << "1\n";
  std::ofstream(usbDevice / "devpath") << "2.3\n";
  // The hub above the device has the same two files. The nearest USB device must win, so the port
  // is 1-2.3 and not the hub's 1-2.
  std::ofstream(usbDevice.parent_path() / "busnum") << "1\n";
  std::ofstream(usbDevice.parent_path() / "devpath") << "2\n";
  std::ofstream(hidDevice / "uevent") << "HID_ID=0003:00004242:0000C003\nHID_NAME=Marvek Tessavo\n"
                                         "HID_PHYS=usb-0000:00:14.0-2.3/input0\nHID_UNIQ=TSV-00417\n";
  std::filesystem::create_directories(m_root / "class" / "hidraw4");
  // The backend has to follow this link before it goes up: the parents of the link itself lie in
  // the class directory and never lead to the USB device.
  std::filesystem::create_directory_symlink(hidDevice, m_root / "class" / "hidraw4" / "device");
  // A device that is not on USB (uhid): the port is where it says it is.
  AddNode("hidraw5", "0006:00004242:0000C003");
  // Opened for appending, as AddNode has already written the HID_ID line and a plain open would
  // wipe it.
  std::ofstream(m_root / "class" / "hidraw5" / "device" / "uevent", std::ios::app)
      << "HID_PHYS=tessavo-sim/a\n";
  const auto backend = MakeHidrawBackend(m_root / "class", m_root / "dev");

  const HidIdentity usb = backend->Identify((m_root / "dev" / "hidraw4").string());
  EXPECT_EQ(usb.productName, "Marvek Tessavo");
  EXPECT_EQ(usb.serialNumber, "TSV-00417");
  EXPECT_EQ(usb.port, "1-2.3");
  const HidIdentity virtualDevice = backend->Identify((m_root / "dev" / "hidraw5").string());
  EXPECT_EQ(virtualDevice.serialNumber, "");
  // No directory above this device holds busnum and devpath, so the port falls back to the
  // HID_PHYS text.
  EXPECT_EQ(virtualDevice.port, "tessavo-sim/a");
  const HidIdentity missing = backend->Identify((m_root / "dev" / "hidraw9").string());
  EXPECT_EQ(missing.port, "");
}

// The kernel hands out unnumbered input reports without their report ID byte; above the backend
// every report starts with it. A node without a report descriptor counts as unnumbered.
TEST_F(HidrawListingTest, AnUnnumberedReportGetsItsReportIdBackInFront) {
  AddNode("hidraw0", "0003:00004242:0000C003");
  const std::string node = (m_root / "dev" / "hidraw0").string();
  const std::string sent =
      "\x05"
      "ABCDEFGH";  // status, then text, as the kernel gives it
  std::ofstream(node, std::ios::binary) << sent;
  const auto backend = MakeHidrawBackend(m_root / "class", m_root / "dev");

  for (const OpenMode mode : {OpenMode::Synchronous, OpenMode::Overlapped}) {
    SCOPED_TRACE(mode == OpenMode::Synchronous ? "opened synchronous" : "opened overlapped");
    const HidHandle handle = backend->Open(node, mode);
    ASSERT_NE(handle, INVALID_HID_HANDLE);
    std::vector<std::uint8_t> buffer(sent.size() + 1, 0xEE);
    std::size_t received = 0;
    ASSERT_EQ(backend->Read(handle, buffer, std::chrono::seconds(10), received), ReadOutcome::Report);
    EXPECT_EQ(received, sent.size() + 1);
    EXPECT_EQ(buffer[0], 0);  // the report ID
    EXPECT_EQ(std::string(buffer.begin() + 1, buffer.end()), sent);
    EXPECT_TRUE(backend->Close(handle));
  }
}

// hidraw takes a write as one report with its report ID in front (0 for an unnumbered report,
// which the kernel then leaves off the wire): every byte goes, the ID first, in one piece.
TEST_F(HidrawListingTest, AReportIsWrittenWholeWithItsReportIdFirst) {
  AddNode("hidraw0", "0003:00004242:0000C003");
  const std::filesystem::path node = m_root / "dev" / "hidraw0";
  const auto backend = MakeHidrawBackend(m_root / "class", m_root / "dev");
  std::vector<std::uint8_t> report(2244);
  for (std::size_t i = 1; i < report.size(); ++i) {
    report[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  report[0] = 0;

  const HidHandle handle = backend->Open(node.string(), OpenMode::Synchronous);
  ASSERT_NE(handle, INVALID_HID_HANDLE);
  ASSERT_TRUE(backend->Write(handle, report)) << backend->LastError().message;
  EXPECT_TRUE(backend->Close(handle));

  std::ifstream written(node, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(written),
                                        std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), report.size());
  EXPECT_EQ(bytes, report);
}

// The diagnostic log names what hidraw did, not calls of another system that never ran.
TEST_F(HidrawListingTest, TheLogNamesTheStepsHidrawTook) {
  AddNode("hidraw0", "0003:00004242:0000C003");
  const auto backend = MakeHidrawBackend(m_root / "class", m_root / "dev");
  testing::RecordingSink sink;
  DeviceAccess access(*backend, sink, {});
  ASSERT_TRUE(access.FindDevice(0x4242, 0xC003));
  access.CloseDevice();

  const std::vector<std::string>& lines = access.Log().Lines();
  // One line for the descriptor, one for the read handle and two for the closes. The failed
  // descriptor read does not make the search fail.
  ASSERT_EQ(lines.size(), 4U) << ::testing::PrintToString(lines);
  // The node is no HID device: the descriptor read fails with the system's reason.
  EXPECT_TRUE(lines[0].starts_with("HIDIOCGRDESC (report descriptor): ")) << lines[0];
  EXPECT_NE(lines[0], "HIDIOCGRDESC (report descriptor): Success");
  EXPECT_EQ(lines[1], "open (read handle): Success");
  EXPECT_EQ(lines[2], "close (device handle): Success");
  EXPECT_EQ(lines[3], "close (read handle): Success");
  // Catches names such as HidD_GetPreparsedData or CloseHandle(ReadHandle). The search is
  // case-sensitive, so HIDIOCGRDESC does not count as a match for "Hid".
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Hid"), std::string::npos) << line;
    EXPECT_EQ(line.find("Handle("), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tessavo
