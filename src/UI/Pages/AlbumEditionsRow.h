#pragma once
// The album page's editions row: "EDICIONES" and one chip per edition of the
// album in the library (its label and best format); the page's own edition is
// drawn selected, a click on another opens that edition's page. The row
// exists only for an album with two editions or more. Main thread.

#include <QWidget>

#include <vector>

#include "Records/Album.h"

namespace quavel {

class AppNav;

class AlbumEditionsRow : public QWidget {
    Q_OBJECT
public:
    // Null when the album has fewer than two editions among `albums`' editions.
    static AlbumEditionsRow* make(const Album& album, const std::vector<Album>& editions, AppNav& nav,
                               QWidget* parent = nullptr);
    // The editions of `album` among `albums` (as Library::editions), looking
    // only at the albums of the same artist.
    static std::vector<Album> editionsOf(const Album& album, const std::vector<Album>& albums);
    // "label · format" per chip, in order, with "*" before the page's own.
    QStringList chipTexts() const;
    QList<QWidget*> chips() const;

private:
    AlbumEditionsRow(const Album& album, const std::vector<Album>& editions, AppNav& nav, QWidget* parent);
    QStringList texts_;
};

}  // namespace quavel
