// SPDX-License-Identifier: MIT
#include "ui/qt/window_record_file.h"

#include <QSettings>
#include <cstdlib>
#include <filesystem>

#include "ui/qt/folder_setting.h"

namespace tessavo {

std::optional<std::string> WindowRecordFile() {
  QSettings settings;
  settings.beginGroup(SETTINGS_GROUP);
  if (!settings.value(SETTINGS_RECORD_KEY, true).toBool()) {
    return std::nullopt;
  }
  // The GUI thread reads the environment before anything could change it.
  const char* state = std::getenv("XDG_STATE_HOME");  // NOLINT(concurrency-mt-unsafe)
  const char* home = std::getenv("HOME");             // NOLINT(concurrency-mt-unsafe)
  std::filesystem::path folder;
  // A relative XDG path is to be ignored, as if it were not set.
  if (state != nullptr && *state == '/') {
    folder = state;
  } else if (home != nullptr && *home != '\0') {
    folder = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return (folder / "tessavo" / "updates.jsonl").string();
}

}  // namespace tessavo
