#pragma once
// Asks the user for folders (several at once) in a modal open dialog. Tests
// put their own answer in its place.

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quavel {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folders in the dialog's order; nullopt when the user cancels.
    virtual std::optional<std::vector<std::string>> chooseFolders(QWidget* parent, const QString& prompt,
                                                                  const QString& message) = 0;
};

}  // namespace quavel
