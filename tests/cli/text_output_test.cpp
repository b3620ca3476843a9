// SPDX-License-Identifier: MIT
#include "cli/text_output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "transfer/update_controller.h"

namespace tessavo::cli {
namespace {

constexpr std::string_view CUE_5 = "Transfer in Progress... Waiting for the console: 5 s of 8 s";
constexpr std::string_view CUE_6 = "Transfer in Progress... Waiting for the console: 6 s of 8 s";

struct Terminal {
  explicit Terminal(bool bar) : output(out, err, {.progressBar = bar}) {}
  std::ostringstream out;
  std::ostringstream err;
  TextOutput output;
};

// Under a bar the wait counts in the bar itself; the answer takes it away without a line.
TEST(TextOutputSilence, UnderABarTheWaitCountsBesideTheFiguresAndGoesWithTheAnswer) {
  Terminal terminal(true);
  terminal.output.TransferText(TEXT_IN_PROGRESS);
  terminal.output.Progress({.reportsSent = 1, .reportsTotal = 6, .payloadBytes = 20});
  terminal.output.TransferText(CUE_5);
  terminal.output.TransferText(CUE_6);
  EXPECT_TRUE(terminal.err.str().ends_with("Waiting for the console: 6 s of 8 s")) << terminal.err.str();
  terminal.output.TransferText(TEXT_IN_PROGRESS);
  EXPECT_FALSE(terminal.err.str().ends_with("of 8 s")) << terminal.err.str();
  EXPECT_TRUE(terminal.err.str().ends_with("1/6 reports  20 B")) << terminal.err.str();
  EXPECT_EQ(terminal.out.str(), std::string(TEXT_IN_PROGRESS) + "\n");
  // What ends the transfer is still a line of its own, and the bar then draws no wait.
  terminal.output.TransferText(CUE_5);
  terminal.output.TransferText(TEXT_ABORTED);
  EXPECT_EQ(terminal.out.str(), std::string(TEXT_IN_PROGRESS) + "\n" + std::string(TEXT_ABORTED) + "\n");
  EXPECT_FALSE(terminal.err.str().ends_with("of 8 s")) << terminal.err.str();
}

// Without a bar (a pipe, a file, or no figures yet) every change of the wait is a line.
TEST(TextOutputSilence, WithoutABarEachSecondOfTheWaitIsALine) {
  Terminal terminal(false);
  terminal.output.TransferText(CUE_5);
  terminal.output.TransferText(CUE_6);
  terminal.output.TransferText(TEXT_IN_PROGRESS);
  EXPECT_EQ(terminal.out.str(),
            std::string(CUE_5) + "\n" + std::string(CUE_6) + "\n" + std::string(TEXT_IN_PROGRESS) + "\n");
  EXPECT_EQ(terminal.err.str(), "");
}

}  // namespace
}  // namespace tessavo::cli
