// SPDX-License-Identifier: MIT
// A bus this user may not read, and a console this user may not open: list and update name what
// could not be opened and the fix, and end with their own exit code instead of "nothing found".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "device/interface_list.h"
#include "tests/cli/cli_fixture.h"

namespace tessavo::cli::testing {
namespace {

// The bus folder's mode bits are read as for an ordinary user, so taking them away locks out root
// too, as the tests run in CI.
class CliUnreadableBus : public CliFixture {
 protected:
  void Lock() { std::filesystem::permissions(m_bus, std::filesystem::perms::none); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(m_bus, std::filesystem::perms::owner_all, ignored);
    CliFixture::TearDown();
  }
};

TEST_F(CliUnreadableBus, ListNamesTheFolderAndTheFix) {
  auto console = MakeConsole();
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  Lock();
  auto cli = StartCli({"list", "--bus", m_bus.string()});
  ASSERT_EQ(cli->Wait(GENEROUS), ToInt(ExitCode::NoAccess)) << Output(*cli);
  EXPECT_NE(cli->Stderr().find("Cannot read " + m_bus.string() + " (Permission denied)"), std::string::npos)
      << Output(*cli);
  EXPECT_NE(cli->Stderr().find("chmod u+rx"), std::string::npos) << Output(*cli);
  EXPECT_EQ(cli->Stdout().find("No HID interfaces found"), std::string::npos) << Output(*cli);
}

TEST_F(CliUnreadableBus, ListJsonSaysSoInAnEventOfItsOwn) {
  Lock();
  auto cli = StartCli({"list", "--bus", m_bus.string(), "--json"});
  ASSERT_EQ(cli->Wait(GENEROUS), ToInt(ExitCode::NoAccess)) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  ASSERT_EQ(lines.size(), 1U) << Output(*cli);
  const nlohmann::json event = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(event["event"], "unreadable");
  EXPECT_EQ(event["path"], m_bus.string());
  EXPECT_EQ(event["permission_denied"], true);
  EXPECT_NE(event["advice"].get<std::string>().find("chmod u+rx"), std::string::npos) << lines[0];
}

TEST_F(CliUnreadableBus, UpdatePrintsTheFixOnceAndEndsWithTheCode) {
  const auto file = WriteDataFile("fw.dat", 10);
  Lock();
  auto cli = StartUpdate(file, {"--wait-timeout", "2"});
  ASSERT_EQ(cli->Wait(GENEROUS), ToInt(ExitCode::NoAccess)) << Output(*cli);
  const std::string& err = cli->Stderr();
  const std::string cannotRead = "Cannot read " + m_bus.string();
  const std::size_t first = err.find(cannotRead);
  ASSERT_NE(first, std::string::npos) << Output(*cli);
  EXPECT_EQ(err.find(cannotRead, first + 1), std::string::npos) << Output(*cli);
  EXPECT_NE(err.find("chmod u+rx"), std::string::npos) << Output(*cli);
  // The connection line gives the fix instead of asking to switch the console on.
  EXPECT_NE(cli->Stdout().find(cannotRead + ": give this user the right"), std::string::npos) << Output(*cli);
}

class CliLockedConsole : public CliFixture {};

// A console whose socket refuses this user (the bus models the locked node) is listed with the fix;
// the listing's exit code says it is not all well.
TEST_F(CliLockedConsole, ListNamesTheConsoleWithTheFixAndExitsWithTheCode) {
  auto console = MakeConsole();
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  std::filesystem::permissions(console->SocketPath(), std::filesystem::perms::none);
  auto cli = StartCli({"list", "--bus", m_bus.string()});
  ASSERT_EQ(cli->Wait(GENEROUS), ToInt(ExitCode::NoAccess)) << Output(*cli);
  EXPECT_NE(cli->Stdout().find(PermissionAdvice(console->SocketPath().string())), std::string::npos)
      << Output(*cli);
  EXPECT_NE(cli->Stdout().find("read and write rights on the socket"), std::string::npos) << Output(*cli);
}

}  // namespace
}  // namespace tessavo::cli::testing
