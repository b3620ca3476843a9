// SPDX-License-Identifier: MIT
// The console's USB function from the host's side, without a kernel: the descriptors a host reads
// while it enumerates the console, the requests it sends before it binds the HID driver, output
// reports that arrive in pieces, input reports held for the host's IN transfers, unlinks, and the
// USB faults, each spoken as USB/IP commands and answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/hidraw/report_descriptor.h"
#include "sim/hid_report_descriptor.h"
#include "sim/usbip/hid_function.h"
#include "sim/usbip/usb_descriptors.h"
#include "sim/usbip/usbip_wire.h"
#include "sim/usbip/vhci_status.h"

namespace tessavo::sim::usbip {
namespace {

// One answer as the host reads it.
struct Answer {
  Command command = Command::SubmitAnswer;
  std::uint32_t sequence = 0;
  std::int32_t status = 0;
  // Stays 0 for an unlink answer, whose header has no length to read.
  std::uint32_t actualLength = 0;
  // Filled only for answers to IN transfers and control requests. An answer to an interrupt OUT
  // transfer has a length but no bytes behind its header.
  std::vector<std::uint8_t> data;
};

// USB/IP headers are big-endian: the bytes 00 00 00 03 give 3. Each byte is widened before its
// shift, because a plain byte would be promoted to a signed int and shifting it by 24 could reach
// the sign bit. The caller makes sure that at + 3 lies within the bytes.
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24U) | (std::uint32_t{bytes[at + 1]} << 16U) |
         (std::uint32_t{bytes[at + 2]} << 8U) | bytes[at + 3];
}

// Splits answers written by the device; the data of an answer is its actual length (the host's
// side knows which answers carry data by the transfers it sent: here, those that say a length and
// are not answers to OUT transfers, which `outSequences` names).
std::vector<Answer> ReadAnswers(const std::vector<std::uint8_t>& bytes,
                                const std::vector<std::uint32_t>& outSequences) {
  std::vector<Answer> answers;
  std::size_t at = 0;
  // Stops as soon as less than a whole header is left. Such a remainder is not skipped quietly:
  // the check after the loop compares the position with the size.
  while (at + HEADER_BYTES <= bytes.size()) {
    const std::span<const std::uint8_t> header(bytes.data() + at, HEADER_BYTES);
    // The members are initialised in the order they are declared, so the command is already set
    // when the length's initialiser looks at it.
    Answer answer{.command = static_cast<Command>(U32(header, 0)),
                  .sequence = U32(header, 4),
                  .status = static_cast<std::int32_t>(U32(header, 20)),
                  .actualLength = answer.command == Command::SubmitAnswer ? U32(header, 24) : 0,
                  .data = {}};
    EXPECT_EQ(U32(header, 8), 0U) << "an answer leaves the device id 0";
    at += HEADER_BYTES;
    // The header alone does not tell whether bytes follow, since an answer to an OUT transfer also
    // reports a length. Taking that length for data would swallow the start of the next answer's
    // header and put every later answer out of step.
    const bool carriesData =
        answer.command == Command::SubmitAnswer &&
        std::find(outSequences.begin(), outSequences.end(), answer.sequence) == outSequences.end();
    if (carriesData) {
      answer.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + answer.actualLength));
      at += answer.actualLength;
    }
    answers.push_back(std::move(answer));
  }
  EXPECT_EQ(at, bytes.size()) << "the answers end where the bytes end";
  return answers;
}

// The host's side of one connection: sends commands through the wire format, as the kernel does.
class Host {
 public:
  explicit Host(const SimOptions& options, UsbFault fault = {}) : m_function(options, fault) {}

  // Takes a command the whole way a socket would: encoded, framed, parsed, then handled. Each test
  // thereby checks that the encoder and the framing agree on the command's size. Answers written
  // at once gather in m_bytes until Answers() is called; what the console itself should notice
  // comes back as effects.
  UsbHidFunction::Effects Send(HostCommand command) {
    const std::vector<std::uint8_t> wire = EncodeCommand(command);
    const Framing framing = FrameCommand(wire);
    EXPECT_EQ(framing.kind, Framing::Kind::Whole);
    EXPECT_EQ(framing.bytes, wire.size());
    // Remembered before the command is handled, so that ReadAnswers knows the sequence when its
    // answer appears. Endpoint 0 is left out: an answer to a control OUT is read as followed by as
    // many bytes as its length says, and the control OUT requests sent here ask for none.
    if (command.direction == Direction::Out && command.command == Command::Submit && command.endpoint != 0) {
      m_outSequences.push_back(command.sequence);
    }
    UsbHidFunction::Effects effects;
    m_function.Handle(ParseCommand(wire), m_bytes, effects);
    return effects;
  }

  // Builds a control request without sending it, so a test can still change it first. The endpoint
  // is left at its default, and the length goes both into the setup packet and into the transfer's
  // buffer size.
  HostCommand Control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::uint16_t length, std::vector<std::uint8_t> data = {}) {
    HostCommand command;
    // Sequence numbers are given out when a command is built, not when it is sent, and start at 1.
    // A test can therefore keep a command and later name its sequence in an unlink.
    command.sequence = ++m_sequence;
    // The top bit of a USB request type is the direction: 0x80 and 0x81 read from the device, 0x21
    // and 0x02 write to it.
    command.direction = (type & 0x80U) != 0 ? Direction::In : Direction::Out;
    command.transferLength = length;
    command.setup = {
        .requestType = type, .request = request, .value = value, .index = index, .length = length};
    command.data = std::move(data);
    return command;
  }

  // The default length is one full packet of the endpoint, more than an input report needs, so the
  // answer comes back shorter than the buffer.
  HostCommand InterruptIn(std::uint32_t length = 64) {
    HostCommand command;
    command.sequence = ++m_sequence;
    command.direction = Direction::In;
    command.endpoint = INTERRUPT_ENDPOINT;
    command.transferLength = length;
    return command;
  }

  HostCommand InterruptOut(std::vector<std::uint8_t> data) {
    HostCommand command;
    command.sequence = ++m_sequence;
    command.direction = Direction::Out;
    command.endpoint = INTERRUPT_ENDPOINT;
    command.transferLength = static_cast<std::uint32_t>(data.size());
    command.data = std::move(data);
    return command;
  }

  // An unlink has a sequence of its own, which its answer carries, besides the sequence of the
  // transfer it wants back.
  HostCommand Unlink(std::uint32_t target) {
    HostCommand command;
    command.command = Command::Unlink;
    command.sequence = ++m_sequence;
    command.unlinkSequence = target;
    return command;
  }

  // The answers written since the last call.
  std::vector<Answer> Answers() {
    std::vector<Answer> answers = ReadAnswers(m_bytes, m_outSequences);
    // Only the bytes are dropped. The OUT sequences stay, because a transfer may be answered after
    // a later command, and its answer must still be recognised then.
    m_bytes.clear();
    return answers;
  }

  UsbHidFunction& Function() { return m_function; }
  // Handed to the function's Flush, so that input reports land in the same stream as the answers
  // to commands and Answers() sees both in order.
  std::vector<std::uint8_t>& Bytes() { return m_bytes; }

 private:
  UsbHidFunction m_function;
  std::vector<std::uint8_t> m_bytes;
  std::vector<std::uint32_t> m_outSequences;
  std::uint32_t m_sequence = 0;
};

// Request types of the USB setup packet: bit 7 is the direction, bits 5 and 6 tell standard from
// class requests, and the low bits name the recipient, 0 for the device and 1 for an interface.
constexpr std::uint8_t DEVICE_TO_HOST = 0x80;
constexpr std::uint8_t INTERFACE_TO_HOST = 0x81;
constexpr std::uint8_t CLASS_TO_INTERFACE = 0x21;
constexpr std::uint8_t GET_DESCRIPTOR = 0x06;

// Skips the length and type bytes, then keeps the low byte of each two-byte unit, which is enough
// for the ASCII names compared here. "Marvek" takes 2 + 6 * 2 = 14 bytes. A descriptor with
// nothing behind its two head bytes gives an empty text.
std::string Utf16Text(const std::vector<std::uint8_t>& descriptor) {
  std::string text;
  for (std::size_t at = 2; at + 1 < descriptor.size(); at += 2) {
    text.push_back(static_cast<char>(descriptor[at]));
  }
  return text;
}

// Sets a serial number because the descriptors name a serial string only when the options have
// one.
SimOptions Console() {
  SimOptions options;
  options.serialNumber = "TS-0042";
  return options;
}

TEST(UsbipWireTest, AStreamIsCutIntoWholeCommandsOnly) {
  Host host(Console());
  const std::vector<std::uint8_t> out = EncodeCommand(host.InterruptOut(std::vector<std::uint8_t>(100, 7)));
  // The USB/IP header is 48 bytes, so the command is 148 bytes long and the cuts run 0, 13, 26 up
  // to 143. The first four fall inside the header, the others inside the data, and none reaches
  // the end.
  for (std::size_t cut = 0; cut < out.size(); cut += 13) {
    EXPECT_EQ(FrameCommand(std::span(out).first(cut)).kind, Framing::Kind::NeedMore) << cut;
  }
  EXPECT_EQ(FrameCommand(out).bytes, HEADER_BYTES + 100);
  // An IN submit carries no data, whatever length it asks for.
  EXPECT_EQ(FrameCommand(EncodeCommand(host.InterruptIn(4096))).bytes, HEADER_BYTES);
  std::vector<std::uint8_t> strange = out;
  // The command is a big-endian word in bytes 0 to 3, so its value sits in byte 3.
  strange[3] = 3;  // an answer's command, which a host never sends
  EXPECT_EQ(FrameCommand(strange).kind, Framing::Kind::Broken);
  std::vector<std::uint8_t> sideways = EncodeCommand(host.Unlink(1));
  // The direction is the fourth header word, bytes 12 to 15, after the command, the sequence and
  // the device id.
  sideways[15] = 2;  // a direction that is neither out nor in
  EXPECT_EQ(FrameCommand(sideways).kind, Framing::Kind::Broken);
}

TEST(UsbDescriptorTest, TheDeviceIsAFullSpeedHidDeviceWithItsIdsAndStrings) {
  SimOptions options = Console();
  Host host(options);
  // The high byte of the value is the descriptor type, 1 for device and 2 for configuration. The
  // configuration is asked for twice, as a host does: 9 bytes to learn its total length, then the
  // whole of it.
  host.Send(host.Control(DEVICE_TO_HOST, GET_DESCRIPTOR, 0x0100, 0, 64));
  host.Send(host.Control(DEVICE_TO_HOST, GET_DESCRIPTOR, 0x0200, 0, 9));
  host.Send(host.Control(DEVICE_TO_HOST, GET_DESCRIPTOR, 0x0200, 0, 255));
  const std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 3U);

  const std::vector<std::uint8_t>& device = answers[0].data;
  ASSERT_EQ(device.size(), 18U) << "a short descriptor ends the host's longer request";
  EXPECT_EQ(device[7], 64) << "endpoint 0 takes 64-byte packets";
  // USB descriptors are little-endian, unlike the USB/IP headers around them, so the low byte
  // comes first: 0xC003 arrives as 03 C0.
  EXPECT_EQ(device[8] | (device[9] << 8), 0x4242);
  EXPECT_EQ(device[10] | (device[11] << 8), 0xC003);
  EXPECT_EQ(device[14], STRING_MANUFACTURER);
  EXPECT_EQ(device[15], STRING_PRODUCT);
  EXPECT_EQ(device[16], STRING_SERIAL);

  ASSERT_EQ(answers[1].data.size(), 9U) << "the host's first read of the configuration is its head";
  const std::vector<std::uint8_t>& whole = answers[2].data;
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(answers[1].data[2] | (answers[1].data[3] << 8)))
      << "the configuration is as long as its head says";
  // Walk it: interface of class HID, its HID descriptor, two interrupt endpoints of 64 bytes.
  std::vector<std::uint8_t> endpoints;
  std::uint16_t reportLength = 0;
  // Each descriptor starts with its own length and then its type, so adding the length leads to
  // the next one. A length of 0 would keep the loop on the spot for good, which is why it is
  // asserted first.
  for (std::size_t at = 0; at < whole.size(); at += whole[at]) {
    ASSERT_GT(whole[at], 0);
    if (whole[at + 1] == DESCRIPTOR_INTERFACE) {
      EXPECT_EQ(whole[at + 4], 2) << "two endpoints";
      EXPECT_EQ(whole[at + 5], 0x03) << "class HID";
    }
    if (whole[at + 1] == DESCRIPTOR_HID) {
      EXPECT_EQ(whole[at + 6], DESCRIPTOR_REPORT);
      // The host asks for as many report descriptor bytes as this field says, so it has to match
      // the descriptor served, which is compared below.
      reportLength = static_cast<std::uint16_t>(whole[at + 7] | (whole[at + 8] << 8));
    }
    if (whole[at + 1] == DESCRIPTOR_ENDPOINT) {
      endpoints.push_back(whole[at + 2]);
      EXPECT_EQ(whole[at + 3], 0x03) << "interrupt";
      EXPECT_EQ(whole[at + 4] | (whole[at + 5] << 8), 64);
    }
  }
  // The order counts as well as the addresses: the IN endpoint is described first.
  EXPECT_EQ(endpoints, (std::vector<std::uint8_t>{ENDPOINT_IN_ADDRESS, ENDPOINT_OUT_ADDRESS}));
  EXPECT_EQ(reportLength, ConsoleReportDescriptor(options).size());
}

TEST(UsbDescriptorTest, AnAnswerNeverOverrunsTheTransfersBuffer) {
  Host host(Console());
  HostCommand command = host.Control(DEVICE_TO_HOST, GET_DESCRIPTOR, 0x0100, 0, 64);
  // The setup packet still asks for 64 bytes. Of the three limits, the descriptor's 18, the
  // request's 64 and the buffer's 8, the smallest has to win.
  command.transferLength = 8;  // a buffer smaller than the request says
  host.Send(command);
  const std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].data.size(), 8U);
}

struct StringCase {
  std::uint8_t index;
  std::string expected;
};

class UsbStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(UsbStringTest, ReadsAsTheConsolesName) {
  Host host(Console());
  // The value joins descriptor type 3, a string, with the string's index; 0x0409 in the index
  // field is the language, US English.
  host.Send(host.Control(DEVICE_TO_HOST, GET_DESCRIPTOR,
                         static_cast<std::uint16_t>(0x0300 | GetParam().index), 0x0409, 255));
  const std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U);
  // Asserted, not just expected, because a stalled request would leave no data for the next line
  // to index.
  ASSERT_EQ(answers[0].status, STATUS_OK);
  EXPECT_EQ(answers[0].data[0], answers[0].data.size()) << "its length byte";
  EXPECT_EQ(Utf16Text(answers[0].data), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Strings, UsbStringTest,
                         testing::Values(StringCase{STRING_MANUFACTURER, "Marvek"},
                                         StringCase{STRING_PRODUCT, "Tessavo (simulated)"},
                                         StringCase{STRING_SERIAL, "TS-0042"}));

TEST(UsbStringTest, StringZeroNamesTheLanguageAndAConsoleWithoutSerialNamesNone) {
  // Length 4, type 3, then the one language 0x0409 with its low byte first.
  EXPECT_EQ(StringDescriptor(Console(), 0), (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
  SimOptions noSerial;
  // Index 0 in the device descriptor means that there is no such string, so a host does not ask
  // for one.
  EXPECT_EQ(DeviceDescriptor(noSerial)[16], 0);
  EXPECT_FALSE(StringDescriptor(noSerial, STRING_SERIAL));
}

// The requests the host's HID driver sends before it reads: the report descriptor (which the
// updater's parser must read back as the console's lengths), the idle rate; and what a device that
// knows better stalls.
struct RequestCase {
  // Becomes part of the test's name, so it may hold only letters and digits and must differ from
  // the other cases.
  const char* name;
  std::uint8_t type;
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::int32_t status;
};

class UsbRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(UsbRequestTest, IsAnsweredAsADeviceDoes) {
  Host host(Console());
  // Sent with length 0, so no case depends on data: the status alone tells an accepted request
  // from a refused one.
  host.Send(host.Control(GetParam().type, GetParam().request, GetParam().value, GetParam().index, 0));
  const std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].status, GetParam().status);
}

// A stall is how a USB device says that it does not support a request, and the host carries on
// after it. The refused cases each go just past what the console has: a second configuration, a
// fourth string, a feature report.
INSTANTIATE_TEST_SUITE_P(
    Requests, UsbRequestTest,
    testing::Values(RequestCase{"SetConfiguration", 0x00, 0x09, 1, 0, STATUS_OK},
                    RequestCase{"SetIdle", CLASS_TO_INTERFACE, 0x0A, 0, 0, STATUS_OK},
                    RequestCase{"SetProtocol", CLASS_TO_INTERFACE, 0x0B, 1, 0, STATUS_OK},
                    RequestCase{"ClearHaltOut", 0x02, 0x01, 0, ENDPOINT_OUT_ADDRESS, STATUS_OK},
                    RequestCase{"DeviceQualifierOfAFullSpeedDevice", DEVICE_TO_HOST, GET_DESCRIPTOR, 0x0600,
                                0, STATUS_STALL},
                    RequestCase{"ConfigurationTwo", 0x00, 0x09, 2, 0, STATUS_STALL},
                    RequestCase{"FeatureReport", 0xA1, 0x01, 0x0300, 0, STATUS_STALL},
                    RequestCase{"StringFour", DEVICE_TO_HOST, GET_DESCRIPTOR, 0x0304, 0x0409, STATUS_STALL},
                    RequestCase{"VendorRequest", 0xC0, 0x01, 0, 0, STATUS_STALL}),
    [](const testing::TestParamInfo<RequestCase>& item) { return std::string(item.param.name); });

TEST(UsbRequestTest, TheReportDescriptorReadsBackAsTheConsolesLengths) {
  SimOptions options = Console();
  Host host(options);
  // Descriptor type 0x22 is the report descriptor, asked of the interface and not of the device.
  // The 4096 bytes are more than enough, so the answer ends where the descriptor does.
  host.Send(host.Control(INTERFACE_TO_HOST, GET_DESCRIPTOR, 0x2200, 0, 4096));
  const std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U);
  const DescriptorParse parse = ParseReportDescriptor(answers[0].data);
  ASSERT_TRUE(parse.Ok());
  EXPECT_EQ(parse.layout.inputReportByteLength, options.inputReportByteLength);
  EXPECT_EQ(parse.layout.outputReportByteLength, options.outputReportByteLength);
}

// An output report is 2243 bytes on the wire (no ID byte); however the host cuts it into
// transfers, the console receives it whole, ID first, and a report that follows in the same
// transfer stays whole too.
class UsbOutputAssemblyTest : public testing::TestWithParam<std::size_t> {};

TEST_P(UsbOutputAssemblyTest, JoinsTheReportByItsLength) {
  SimOptions options = Console();
  Host host(options);
  const std::size_t reportBytes = options.outputReportByteLength - 1U;
  std::vector<std::uint8_t> wire;
  for (std::size_t at = 0; at < 2 * reportBytes; ++at) {
    // The pattern repeats every 251 bytes, which does not divide the report's length. The second
    // report therefore starts with 2243 % 251 = 235 where the first starts with 0, and a swapped
    // or shifted report would show.
    wire.push_back(static_cast<std::uint8_t>(at % 251));
  }
  std::vector<std::vector<std::uint8_t>> reports;
  // With pieces of 1000 bytes, the third transfer covers bytes 2000 to 2999: it completes the
  // first report at 2243 and already brings 757 bytes of the second. The last piece is cut to the
  // 486 bytes that remain.
  for (std::size_t at = 0; at < wire.size(); at += GetParam()) {
    const auto end = wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), at + GetParam()));
    UsbHidFunction::Effects effects = host.Send(
        host.InterruptOut(std::vector<std::uint8_t>(wire.begin() + static_cast<std::ptrdiff_t>(at), end)));
    // A transfer may complete no report, one, or, with pieces of 4486 bytes, both at once, so the
    // reports are gathered over all transfers.
    reports.insert(reports.end(), effects.outputReports.begin(), effects.outputReports.end());
  }
  ASSERT_EQ(reports.size(), 2U);
  for (std::size_t report = 0; report < 2; ++report) {
    ASSERT_EQ(reports[report].size(), options.outputReportByteLength);
    EXPECT_EQ(reports[report][0], 0) << "the report ID is put back in front";
    EXPECT_TRUE(std::equal(reports[report].begin() + 1, reports[report].end(),
                           wire.begin() + static_cast<std::ptrdiff_t>(report * reportBytes)));
  }
  // Every piece is answered as taken, also one that completes no report; the host does not wait
  // for the rest of a report.
  for (const Answer& answer : host.Answers()) {
    EXPECT_EQ(answer.status, STATUS_OK);
  }
}

// One 64-byte packet per transfer; transfers that end inside a packet; one transfer per report;
// both reports in one.
INSTANTIATE_TEST_SUITE_P(Pieces, UsbOutputAssemblyTest, testing::Values(64, 1000, 2243, 4486));

TEST(UsbInputTest, InputReportsWaitForTheHostsInTransfersAndTravelWithoutTheirId) {
  Host host(Console());
  host.Function().QueueInput({0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // nobody reads yet: lost
  // The first IN transfer is what tells the function that a reader has come. It stays pending,
  // since the report queued before it was dropped.
  const UsbHidFunction::Effects opened = host.Send(host.InterruptIn());
  EXPECT_TRUE(opened.opened);
  host.Function().Flush(host.Bytes());
  EXPECT_TRUE(host.Answers().empty()) << "a report from before the host read is never delivered";

  const InputReportBytes ack = {0, 0x06, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  host.Function().QueueInput(ack);
  host.Function().QueueInput({0, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Flush pairs waiting reports with waiting transfers. Two reports meet the single transfer still
  // pending from above, so the older one goes out and the other stays queued.
  host.Function().Flush(host.Bytes());
  std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U) << "one report per IN transfer";
  // The report has 11 bytes with its ID; the answer has the 10 behind it.
  EXPECT_EQ(answers[0].data, std::vector<std::uint8_t>(ack.begin() + 1, ack.end()));
  EXPECT_EQ(host.Function().QueuedInput(), 1U);

  EXPECT_FALSE(host.Send(host.InterruptIn()).opened) << "the next transfer of the same reader";
  host.Function().Flush(host.Bytes());
  answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U);
  // With the ID gone, the report's second byte is the first one the host sees.
  EXPECT_EQ(answers[0].data[0], 0x15);
}

TEST(UsbUnlinkTest, TakingBackTheReadingTransferClosesAndAnAnsweredOneIsNotTakenBack) {
  Host host(Console());
  const HostCommand read = host.InterruptIn();
  host.Send(read);
  const UsbHidFunction::Effects closed = host.Send(host.Unlink(read.sequence));
  // It was the only IN transfer pending, so taking it back means that the reader has gone.
  EXPECT_TRUE(closed.closed);
  std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 1U) << "the transfer taken back gets no answer of its own";
  EXPECT_EQ(answers[0].command, Command::UnlinkAnswer);
  EXPECT_EQ(answers[0].status, STATUS_UNLINKED);

  // Three bytes are far from a whole report, yet the transfer is answered at once, so the unlink
  // comes too late. Both answers stand in the stream, the transfer's own first.
  const HostCommand out = host.InterruptOut({1, 2, 3});
  host.Send(out);
  host.Send(host.Unlink(out.sequence));
  answers = host.Answers();
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[1].command, Command::UnlinkAnswer);
  EXPECT_EQ(answers[1].status, STATUS_OK) << "already answered";
}

// The output reports before a fault's data report: the two wake-ups and the reports before it.
std::vector<std::uint8_t> Report(const SimOptions& options) {
  // One byte short of the full length because the ID does not travel. Each transfer made of it is
  // exactly one report, so counting transfers counts reports. The wake-ups carry the same bytes as
  // the data reports: only their place in the order tells them apart.
  return std::vector<std::uint8_t>(options.outputReportByteLength - 1U, 0x53);
}

struct FaultCase {
  const char* name;
  UsbFaultKind kind;
  std::int32_t statusOfFaulty;  // 1: no answer
  // What the function should ask of its caller when the fault strikes; it reports an unplug or a
  // reset as an effect.
  bool unplug;
  bool reset;
  std::int32_t statusOfNext;  // the report after it (1: no answer)
};

class UsbFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(UsbFaultTest, StartsAtItsDataReport) {
  const SimOptions options = Console();
  Host host(options, UsbFault{.kind = GetParam().kind, .atDataReport = 2});
  // Wake-up, wake-up, data report 1: taken.
  for (int report = 0; report < 3; ++report) {
    const UsbHidFunction::Effects effects = host.Send(host.InterruptOut(Report(options)));
    EXPECT_EQ(effects.outputReports.size(), 1U);
  }
  // Also empties the stream, so that the answers looked at below belong to the faulty report
  // alone.
  EXPECT_EQ(host.Answers().size(), 3U);

  const HostCommand faulty = host.InterruptOut(Report(options));
  const UsbHidFunction::Effects effects = host.Send(faulty);
  EXPECT_TRUE(effects.outputReports.empty()) << "the console never sees the report";
  EXPECT_EQ(effects.unplug, GetParam().unplug);
  EXPECT_EQ(effects.reset, GetParam().reset);
  std::vector<Answer> answers = host.Answers();
  if (GetParam().statusOfFaulty == 1) {
    EXPECT_TRUE(answers.empty()) << "held";
    // A held transfer must still be known by its sequence: the host gives up by unlinking it, also
    // after an unplug or a reset, and would otherwise be told that it had been answered.
    host.Send(host.Unlink(faulty.sequence));
    answers = host.Answers();
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].status, STATUS_UNLINKED) << "the host's give-up takes it back";
  } else {
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].status, GetParam().statusOfFaulty);
  }

  // Shows whether the fault lasts. Nak, Stall and Unplug go on affecting the next report; after
  // Reset the next one is taken and reaches the console.
  const UsbHidFunction::Effects next = host.Send(host.InterruptOut(Report(options)));
  answers = host.Answers();
  if (GetParam().statusOfNext == 1) {
    EXPECT_TRUE(answers.empty());
  } else {
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].status, GetParam().statusOfNext);
  }
  EXPECT_EQ(next.outputReports.size(), GetParam().statusOfNext == STATUS_OK ? 1U : 0U);
}

// In the Nak row, for example, neither report gets an answer and nothing is asked of the caller,
// while the Stall row answers both with the same error.
INSTANTIATE_TEST_SUITE_P(
    Faults, UsbFaultTest,
    testing::Values(FaultCase{"Nak", UsbFaultKind::Nak, 1, false, false, 1},
                    FaultCase{"Stall", UsbFaultKind::Stall, STATUS_STALL, false, false, STATUS_STALL},
                    FaultCase{"Unplug", UsbFaultKind::Unplug, 1, true, false, 1},
                    // Once: after the reset the endpoint takes reports again.
                    FaultCase{"Reset", UsbFaultKind::Reset, 1, false, true, STATUS_OK}),
    [](const testing::TestParamInfo<FaultCase>& item) { return std::string(item.param.name); });

TEST(UsbFaultTest, AStallStaysUntilTheHostClearsTheHalt) {
  const SimOptions options = Console();
  // The two wake-ups do not count, so data report 1 is the third transfer and answers[2] is the
  // first to stall.
  Host host(options, UsbFault{.kind = UsbFaultKind::Stall, .atDataReport = 1});
  host.Send(host.InterruptOut(Report(options)));
  host.Send(host.InterruptOut(Report(options)));
  host.Send(host.InterruptOut(Report(options)));
  // The standard request to clear a feature, here the halt (value 0), sent to an endpoint and
  // naming it by its address in the index. It travels over endpoint 0, so the halted OUT endpoint
  // does not block it, and its own answer is answers[3].
  host.Send(host.Control(0x02, 0x01, 0, ENDPOINT_OUT_ADDRESS, 0));
  const std::vector<Answer> answers = host.Answers();
  ASSERT_EQ(answers.size(), 4U);
  EXPECT_EQ(answers[2].status, STATUS_STALL);
  EXPECT_EQ(answers[3].status, STATUS_OK);
}

TEST(VhciStatusTest, TheFirstFreeUsb2PortIsTaken) {
  const std::string status =
      "hub port sta spd dev      sockfd local_busid\n"
      "hs  0000 006 002 00010002 000003 1-1\n"
      "hs  0001 004 000 00000000 000000 0-0\n"
      "ss  0008 004 000 00000000 000000 0-0\n";
  // Port 0 is in use (state 006) and port 1 is free (004). Port 8 is free too, but sits on the
  // "ss" hub.
  const std::optional<VhciPort> port = FreeHighSpeedPort(status);
  ASSERT_TRUE(port);
  EXPECT_EQ(port->port, 1U);
  // The hub counts its ports from 1 and the status table from 0, so port 1 is the hub's port 2.
  EXPECT_EQ(port->hubPort, 2U);
  // The same table without port 1: the only free row left is an "ss" one, and the result is empty.
  EXPECT_FALSE(
      FreeHighSpeedPort("hub port sta spd dev      sockfd local_busid\n"
                        "hs  0000 006 002 00010002 000003 1-1\n"
                        "ss  0008 004 000 00000000 000000 0-0\n"))
      << "a USB 3 port does not take a full-speed device";
}

}  // namespace
}  // namespace tessavo::sim::usbip
