#pragma once
// One row of the album page's track list: the number (a speaker for the
// playing track), the title, the artist when it is not the album's, the
// track's ReplayGain, its format badge, the duration, and the favourite heart at the
// end. A double click plays the album from this row; a click on the heart
// toggles the favourite; a right click opens the track menu. Painted in one
// piece, so a long box set stays cheap; the list it sits in takes the
// keyboard and marks the row its keys act on. Main thread.

#include <QWidget>

#include <functional>

#include "Records/Track.h"

namespace quavel {

class AlbumTrackRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    static constexpr int kNumberWidth = 26;
    static constexpr int kHeartWidth = 30;

    AlbumTrackRow(Track track, bool showArtist, QWidget* parent = nullptr);

    const Track& track() const { return track_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);
    bool isFavorite() const { return favorite_; }
    void setFavorite(bool favorite);
    bool showsArtist() const { return showArtist_; }
    // The keyboard's ring around the row: the list's keys act on it.
    bool showsFocus() const { return focusShown_; }
    void setFocusShown(bool shown);
    // The heart's square, in the row's coordinates.
    QRect heartRect() const;
    QString heartTip() const;
    // Whether the title is drawn cut at the row's width; the whole title is
    // then its tooltip.
    bool titleCut() const;
    QSize sizeHint() const override;
    // What the row draws: the number ("·" when the track has none), the
    // track's ReplayGain ("RG −6.5", empty when it has none) and the tint of
    // its format badge (the tier's colour).
    QString numberText() const;
    QString gainText() const;
    QColor formatColor() const;

signals:
    void playRequested();
    void heartClicked();
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Where each part is drawn at the row's width.
    struct Places {
        QRect number, duration, gain, title, artist;  // gain and artist empty when not shown
        QRectF badge;                                 // empty when there is no room for it
        QString shownTitle;                           // the title, cut to its room
        bool titleCut = false;
    };
    Places places() const;
    QString durationText() const;

    Track track_;
    bool showArtist_;
    bool current_ = false;
    bool favorite_ = false;
    bool hover_ = false;
    bool focusShown_ = false;
};

}  // namespace quavel
