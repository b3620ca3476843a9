// SPDX-License-Identifier: MIT
// Whether two paths are one file is the system's answer (device and inode, volume and file index),
// not a comparison of names: a link, a hard link and another spelling are the file, a copy is not.

#include "os/file/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tessavo {
namespace {

namespace fs = std::filesystem;

struct SameFileCase {
  const char* name;
  // Makes the other path beside `file` (in `folder`) and returns it.
  std::function<fs::path(const fs::path& folder, const fs::path& file)> make;
  bool same;
};

class SameFileTest : public ::testing::TestWithParam<SameFileCase> {
 protected:
  void SetUp() override {
    // Of its own, also beside another build's run of the same case.
    m_folder = fs::temp_directory_path() / ("tessavo-same-" + std::string(GetParam().name) + "-" +
                                            std::to_string(std::random_device{}()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "sub");
    m_file = m_folder / "fw.dat";
    std::ofstream(m_file, std::ios::binary) << "Z header\r\n";
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
  fs::path m_file;
};

TEST_P(SameFileTest, IsTheSystemsIdentity) {
  const fs::path other = GetParam().make(m_folder, m_file);
  EXPECT_EQ(IsSameFile(other.string(), m_file.string()), GetParam().same);
  EXPECT_EQ(IsSameFile(m_file.string(), other.string()), GetParam().same);
}

std::vector<SameFileCase> Cases() {
  std::vector<SameFileCase> cases{
      {"ItsOwnPath", [](const fs::path&, const fs::path& file) { return file; }, true},
      {"AnotherSpelling",
       [](const fs::path& folder, const fs::path&) { return folder / "sub" / ".." / "fw.dat"; }, true},
      {"HardLink",
       [](const fs::path& folder, const fs::path& file) {
         fs::create_hard_link(file, folder / "hard.jsonl");
         return folder / "hard.jsonl";
       },
       true},
      {"Copy",
       [](const fs::path& folder, const fs::path& file) {
         fs::copy_file(file, folder / "copy.dat");
         return folder / "copy.dat";
       },
       false},
      {"NotThereYet", [](const fs::path& folder, const fs::path&) { return folder / "updates.jsonl"; },
       false},
      {"ItsFolder", [](const fs::path& folder, const fs::path&) { return folder; }, false},
  };
#ifndef _WIN32
  cases.push_back({"SymbolicLink",
                   [](const fs::path& folder, const fs::path& file) {
                     fs::create_symlink(file, folder / "link.jsonl");
                     return folder / "link.jsonl";
                   },
                   true});
  cases.push_back({"DanglingLink",
                   [](const fs::path& folder, const fs::path&) {
                     fs::create_symlink(folder / "gone.dat", folder / "dangling.jsonl");
                     return folder / "dangling.jsonl";
                   },
                   false});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SameFileCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace tessavo
