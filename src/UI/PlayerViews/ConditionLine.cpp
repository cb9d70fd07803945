/*
 * Copies the player's last error into a label on every change, passing on only its first line and
 * hiding the label when there is no error.
 */
#include "UI/PlayerViews/ConditionLine.h"

#include "Player/Player.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel {

ConditionLine::ConditionLine(Player& player, int pointSize, QWidget* parent)
    : ElidedLabel(Qt::ElideRight, 1.0, parent), player_(player) {
    setObjectName(QStringLiteral("playerCondition"));
    setBaseFont(Fonts::text(pointSize));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Theme::qcolor(ThemePalette::warn.dark));
    setPalette(pal);
    connect(&player_, &Player::changed, this, &ConditionLine::follow);
    // Shows an error that was already there before the connection was made.
    follow();
}

void ConditionLine::follow() {
    const auto& told = player_.lastError();
    const QString all = told ? QString::fromStdString(*told) : QString();
    const QString first = all.section(QLatin1Char('\n'), 0, 0);
    // An unchanged line is not set again, however often the player reports changes.
    if (first != fullText()) setFullText(first);
    setVisible(told.has_value());
}

}  // namespace quavel
