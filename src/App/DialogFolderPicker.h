#pragma once

#include "App/FolderPicker.h"

namespace quavel {

// A QFileDialog for directories that allows choosing several.
class DialogFolderPicker final : public FolderPicker {
public:
    std::optional<std::vector<std::string>> chooseFolders(QWidget* parent, const QString& prompt,
                                                          const QString& message) override;
};

}  // namespace quavel
