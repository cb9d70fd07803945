#pragma once
// A pane's message alone, centred in the muted colour; the text is shown as
// given (already translated). Main thread.

#include <QLabel>

namespace quavel {

class EmptyPane : public QLabel {
    Q_OBJECT
public:
    explicit EmptyPane(const QString& text, QWidget* parent = nullptr);
};

}  // namespace quavel
