/*
 * Assembles the small pieces that cards are filled with and decides how a link leaves the program.
 * The builders parent their widgets to the host or parent they are given and leave the filling or
 * placing to the caller. The function from urlOpener fits the open argument of links, so a pressed
 * link can pass through its address check.
 */
#include "UI/Pages/PageParts.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "UI/Inspector/SheetText.h"
#include "UI/Inspector/SheetWidgets.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/HomeParts.h"

namespace quavel::PageParts {

QVBoxLayout* card(QWidget& host, double padding, int spacing) {
    auto* outer = new QVBoxLayout(&host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new WebCard(padding, &host);
    outer->addWidget(card);
    // The cast is unchecked: it holds only while WebCard installs a QVBoxLayout as its own layout.
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(spacing);
    return column;
}

QWidget* fact(const std::string& key, const std::string& value, int keyWidth, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("fact"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    QFont keyFont = Fonts::mono(10.5, QFont::DemiBold);
    keyFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    auto* k = HomeParts::label(QString::fromStdString(key).toUpper(), keyFont, HomeStyle::muted(), row);
    // Rows built with the same keyWidth line up their values in one column.
    k->setFixedWidth(keyWidth);
    line->addWidget(k, 0, Qt::AlignTop);
    auto* v = HomeParts::label(QString::fromStdString(value), Fonts::text(13.5), HomeStyle::fg(), row);
    v->setObjectName(QStringLiteral("factValue"));
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(v, 1, Qt::AlignTop);
    // The accessible name keeps the key as given: "Year" and "1971" make "Year=1971", while the
    // label shows YEAR.
    row->setAccessibleName(QString::fromStdString(key + "=" + value));
    return row;
}

QWidget* note(const std::string& text, QWidget* parent, double size) {
    auto* label = HomeParts::label(QString::fromStdString(text), Fonts::text(size), HomeStyle::muted(), parent);
    label->setObjectName(QStringLiteral("note"));
    label->setWordWrap(true);
    return label;
}

QWidget* links(const std::vector<InfoCardText::Link>& links, const std::function<void(const std::string&)>& open,
               QWidget* parent) {
    // Null rather than an empty row, so the caller must test the result before adding it to a
    // layout.
    if (links.empty()) return nullptr;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("links"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    for (const auto& l : links) {
        QPushButton* b = SheetWidgets::link(QString::fromStdString(l.title), l.url, open, row);
        b->setFont(Fonts::mono(11, QFont::DemiBold));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                             .arg(HomeStyle::amber().name()));
        line->addWidget(b);
    }
    line->addStretch(1);
    return row;
}

// The context's opener is copied, so the returned function does not depend on the context staying
// alive. The address check wraps both the context's opener and the desktop fallback; an address
// that fails it is dropped without a message.
std::function<void(const std::string&)> urlOpener(const PageContext& context) {
    std::function<void(const std::string&)> open = context.openUrl;
    if (!open) open = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    // Whatever opens it, only a web address leaves the program.
    return [open](const std::string& url) {
        if (SheetText::webAddress(url)) open(url);
    };
}

}  // namespace quavel::PageParts
