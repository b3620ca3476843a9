// SPDX-License-Identifier: MIT
#pragma once

// Choosing the data file: the dialog for opening a ".dat" file that must exist, in the remembered
// folder, or on the file a console's last update did not complete with. The window takes any chooser
// of this shape, so tests and scripts can answer it themselves.

#include <functional>
#include <optional>
#include <string>

class QString;
class QWidget;

namespace tessavo {

// Where the dialog starts.
struct DataFileStart {
  std::string folder;               // the remembered folder
  std::optional<std::string> file;  // a file to start on (in its own folder), chosen when confirmed
};

// The full path of the chosen file, or nothing when the user cancelled.
using DataFileChooser =
    std::function<std::optional<std::string>(QWidget* parent, const DataFileStart& start)>;

std::optional<std::string> ChooseDataFileInDialog(QWidget* parent, const DataFileStart& start);

// Where the dialog opens for the remembered folder `initialFolder`: that folder, or the home folder
// when it does not exist.
QString DialogStartFolder(const std::string& initialFolder);

}  // namespace tessavo
