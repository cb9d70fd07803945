#pragma once
// Small pieces the artist and album panes share: the scrolling area their
// content lies in, a link that opens a web page, a row of genre badges, a
// muted label, and the row of library albums that open their page when
// clicked. Main thread.

#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Records/Album.h"

class QLabel;

namespace quavel {

class ArtworkStore;

namespace SheetWidgets {

// A vertically scrolling area on the drawer's panel that holds `content`: a
// pane shorter than its content scrolls rather than squeezing or clipping it.
QScrollArea* scrolling(QWidget* content, QWidget* parent);
// A text in the muted colour (plain text, wrapping when asked).
QLabel* muted(const QString& text, QWidget* parent, bool wrap = false);
// A flat button in the accent colour that calls open(url).
QPushButton* link(const QString& title, const std::string& url, const std::function<void(const std::string&)>& open,
                  QWidget* parent);
// One format badge per genre, in order; null when there are none.
QWidget* genres(const std::vector<std::string>& genres, QWidget* parent);
// The caption with the count and a row of the first 20 albums; `open` runs on a click.
QWidget* localAlbums(const std::vector<Album>& albums, ArtworkStore& covers,
                     const std::function<void(const Album&)>& open, QWidget* parent);

}  // namespace SheetWidgets
}  // namespace quavel
