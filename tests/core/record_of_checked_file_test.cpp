// SPDX-License-Identifier: MIT
// The record names the file the console was sent: another file renamed over the path between its
// choice and its check (an editor's atomic save) is what was checked and sent, and what is recorded.

#include <gtest/gtest.h>

#include <string>

#include "tests/doubles/fake_data_file.h"
#include "tests/doubles/fake_ports.h"
#include "tests/support/srecord_generator.h"
#include "transfer/sha256.h"
#include "transfer/shared_flags.h"
#include "transfer/update_controller.h"
#include "transfer/update_record_builder.h"

namespace tessavo {
namespace {

using testing::Bytes;
using testing::FakeDevice;
using testing::FakeFileSystem;
using testing::FakeWindow;

// Runs an UpdateController through one whole update against a fake device, window and file system,
// while the file at the chosen path is swapped by the window's afterChoice hook. The device's
// write callback queues the answers, and ReaderPump then runs the controller on them. The record
// that reaches the window must describe the second file.
constexpr const char* PATH = "/data/update.dat";

std::string Sha256Hex(const std::string& text) {
  Sha256 hash;
  hash.Add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return Sha256::Hex(hash.Finish());
}

TEST(RecordOfTheCheckedFile, IsTheFileRenamedOverThePathAfterItWasChosen) {
  ResetSharedFlags();
  // The two files differ in length and header line, so size, digest and header each tell which one
  // was recorded.
  const std::string oldFile =
      test_support::SRecordFileText({.dataRecords = 3000, .headerLine = "ZOLD-FW 1.0"});
  const std::string newFile = test_support::SRecordFileText({.dataRecords = 40, .headerLine = "ZNEW-FW 2.0"});
  FakeFileSystem files;
  files.Add(PATH, oldFile);
  FakeDevice device;
  FakeWindow window;
  UpdateRecordBuilder record({"bench-3", "tessavo-cli", "1.1.0"});
  window.fileToChoose = PATH;
  window.record = &record;
  // A new id makes this another file at the same path, as a rename would, rather than the old one
  // with changed contents.
  window.afterChoice = [&] { files.Add(PATH, newFile)->id = 2; };
  UpdateController controller(device, window);
  controller.SetDataFileOpener(files.Opener());

  testing::ReaderPump reader;
  int writes = 0;
  device.onWrite = [&](const Bytes&) {
    // The first write is answered with the identification text, each later one with a plain
    // acknowledgement.
    if (++writes == 1) {
      reader.answers.push_back({.status = STATUS_TEXT_ONLY, .text = std::string("Marvek TESSAVO A4")});
      return;
    }
    reader.answers.push_back({.status = STATUS_ACK});
  };
  // The device turns up only after the first tick, and the record gets the console's identity
  // before the tick that precedes the pump.
  controller.ResetCycle();
  controller.OnTimer();
  device.present = true;
  controller.OnTimer();
  record.Identified({"Marvek TESSAVO A4", "1-2", "SN1"});
  controller.OnTimer();
  reader.Run(controller, window);

  ASSERT_EQ(window.records.size(), 1U);
  const UpdateRecord& recorded = window.records[0];
  EXPECT_EQ(recorded.outcome, TransferOutcome::Completed);
  ASSERT_TRUE(recorded.fingerprint);
  EXPECT_EQ(recorded.fingerprint->size, newFile.size());
  EXPECT_EQ(recorded.fingerprint->sha256, Sha256Hex(newFile));
  EXPECT_EQ(recorded.fingerprint->headerLine, "ZNEW-FW 2.0");
  EXPECT_EQ(recorded.reportsSent, recorded.reportsTotal);
  EXPECT_EQ(recorded.port, "1-2");
  // A single open means that the fingerprint and the sent data cannot come from different files.
  EXPECT_EQ(files.opens, 1);
}

}  // namespace
}  // namespace tessavo
