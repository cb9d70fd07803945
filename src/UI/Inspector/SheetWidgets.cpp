/*
 * Builds ready-made Qt widgets for the sheet panes: scroll areas, labels, web links, badge rows
 * and a strip of clickable album covers. The functions keep no state; what they make hangs on the
 * parent passed in and lives as long as it does. Clicks leave through the function given by the
 * caller, copied into the connection together with its url or album, so the caller's arguments
 * need not outlive the call.
 */
#include "UI/Inspector/SheetWidgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Records/FormatText.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Theme.h"

namespace quavel::SheetWidgets {

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A pane folds to the drawer's width; it never scrolls sideways (a bar
    // along the drawer's foot under a row of albums that scrolls on its own).
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget takes ownership of the content and turns its background filling on, so the filling
    // is switched off after this call; the other way round the content would paint over the panel.
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // on the drawer's panel
    return scroll;
}

QLabel* muted(const QString& text, QWidget* parent, bool wrap) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QPushButton* link(const QString& title, const std::string& url, const std::function<void(const std::string&)>& open,
                  QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(QString::fromStdString(url));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                         .arg(Theme::accent().name()));
    QObject::connect(b, &QPushButton::clicked, b, [open, url] { open(url); });
    return b;
}

QWidget* genres(const std::vector<std::string>& list, QWidget* parent) {
    // With no genres nothing is created, so the caller must test for null before adding the row to
    // a layout.
    if (list.empty()) return nullptr;
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    for (const std::string& g : list) h->addWidget(new FormatBadge(QString::fromStdString(g), Theme::accent(), row));
    h->addStretch(1);
    return row;
}

namespace {

// One album of the row: cover, title, year; the whole of it is the button,
// which draws nothing of its own (its parts take the palette's look).
class AlbumTile : public QAbstractButton {
public:
    AlbumTile(const Album& album, ArtworkStore& covers, QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QString::fromStdString(album.title()));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        std::optional<Track> first;
        if (!album.tracks().empty()) first = album.tracks().front();
        auto* art = new ArtworkView(first, 160, 4, this, &covers);
        art->setFixedSize(92, 92);
        // The cover and the labels let the mouse through, or a click on them would not reach the
        // button.
        art->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(art);
        auto* title = new QLabel(this);
        title->setFont(Fonts::text(11));
        title->setFixedWidth(92);
        // The cut is measured with the label's own font, so the font has to be set before this
        // line.
        title->setText(QFontMetrics(title->font()).elidedText(QString::fromStdString(album.title()), Qt::ElideRight, 92));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(title);
        if (album.year() >= 1) {
            auto* year = muted(QString::fromStdString(FormatText::decimal(album.year())), this);
            year->setFont(Fonts::text(10));
            year->setAttribute(Qt::WA_TransparentForMouseEvents);
            col->addWidget(year);
        }
        // Taken last, once the parts are in the column: a tile without a year comes out shorter
        // than one with it.
        setFixedSize(92, col->sizeHint().height());
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so the class needs this empty body to be
    // created at all.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

QWidget* localAlbums(const std::vector<Album>& albums, ArtworkStore& covers,
                     const std::function<void(const Album&)>& open, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("localAlbums"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The caption counts the whole list while the strip stops at 20: with 35 albums it says 35
    // over 20 tiles.
    col->addWidget(new SectionLabel(QString::fromStdString(SheetText::localHeader(albums.size())), box));
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroll);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    int height = 0;
    for (size_t i = 0; i < albums.size() && i < 20; ++i) {
        auto* tile = new AlbumTile(albums[i], covers, strip);
        QObject::connect(tile, &QAbstractButton::clicked, tile, [open, a = albums[i]] { open(a); });
        row->addWidget(tile, 0, Qt::AlignTop);
        height = std::max(height, tile->height());
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    strip->setAutoFillBackground(false);  // on the drawer's panel
    scroll->setWidgetResizable(true);
    // The area is 14 pixels taller than the tallest tile, which leaves height for the sideways
    // bar: tiles of 130 give 144. With no albums just the 14 remain.
    scroll->setFixedHeight(height + 14);
    col->addWidget(scroll);
    return box;
}

}  // namespace quavel::SheetWidgets
