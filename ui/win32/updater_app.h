// SPDX-License-Identifier: MIT
#pragma once

// The updater's application object: names the registry company for the settings, runs the main
// dialog modally and ends when it ends.

#include "ui/win32/win_app.h"

namespace tessavo::win32 {

inline constexpr const char* REGISTRY_COMPANY = "Marvek";

class CUpdaterApp final : public WinApp {
 public:
  BOOL InitInstance() override;
};

}  // namespace tessavo::win32
