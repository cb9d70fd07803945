/*
 * Shows one wrapped message in the middle of whatever space the layout gives.
 */
#include "UI/Inspector/EmptyPane.h"

#include "UI/Kit/Theme.h"

namespace quavel {

EmptyPane::EmptyPane(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("EmptyPane"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // Markup in the message appears literally.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setForegroundRole(QPalette::PlaceholderText);
}

}  // namespace quavel
