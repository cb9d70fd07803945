#pragma once

#include <memory>

#include "App/FolderPicker.h"

class QFileDialog;

namespace quavel {

// A QFileDialog for directories that allows choosing several.
class DialogFolderPicker final : public FolderPicker {
public:
    std::optional<std::vector<std::string>> chooseFolders(QWidget* parent, const QString& prompt,
                                                          const QString& message) override;

    // The dialog chooseFolders() runs, ready to be shown.
    static std::unique_ptr<QFileDialog> makeDialog(QWidget* parent, const QString& prompt, const QString& message);
};

}  // namespace quavel
