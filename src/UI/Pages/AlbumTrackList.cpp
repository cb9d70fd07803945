#include "UI/Pages/AlbumTrackList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/AlbumTrackRow.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageParts.h"
#include "UI/Pages/TrackActions.h"

namespace quavel {

AlbumTrackList::AlbumTrackList(const PageContext& context, Album album, PlayStats& stats, QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)), stats_(stats) {
    setObjectName(QStringLiteral("trackCard"));
    auto* column = PageParts::card(*this, 26, 14);
    QWidget* card = column->parentWidget();

    auto* head = new QHBoxLayout;
    head->addWidget(new SectionTitle(PageLook::loc("Canciones"), PageLook::loc("Lista de pistas"), card), 0,
                    Qt::AlignBottom);
    head->addStretch(1);
    total_ = HomeParts::label(QString::fromStdString(FormatText::duration(AlbumPageText::totalDuration(album_))),
                              Fonts::mono(12), HomeStyle::muted(), card);
    head->addWidget(total_, 0, Qt::AlignBottom);
    column->addLayout(head);
    column->addWidget(HomeParts::rule(card));

    auto* list = new QVBoxLayout;
    list->setSpacing(2);
    const auto headings = AlbumPageText::discHeadings(album_);
    const auto& tracks = album_.tracks();
    rows_.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (headings[i]) {
            if (i > 0) list->addSpacing(18);
            auto* heading = new Eyebrow(PageLook::loc("Disco %@", {FormatText::decimal(*headings[i])}), card);
            heading->setContentsMargins(10, 0, 10, 0);
            headings_.push_back(heading);
            list->addWidget(heading);
            list->addSpacing(6);
        }
        auto* row = new AlbumTrackRow(tracks[i], AlbumPageText::showsArtist(tracks[i], album_), card);
        row->setFavorite(stats_.isFavorite(tracks[i].path));
        connect(row, &AlbumTrackRow::playRequested, this,
                [this, i] { context_.player->play(album_.tracks().toVector(), int(i)); });
        connect(row, &AlbumTrackRow::heartClicked, this,
                [this, path = tracks[i].path] { stats_.toggleFavorite(path); });
        connect(row, &AlbumTrackRow::menuRequested, this, [this, i](const QPoint& at) { showMenu(i, at); });
        rows_.push_back(row);
        list->addWidget(row);
    }
    column->addLayout(list);

    QColor hint = HomeStyle::muted();
    hint.setAlphaF(0.7);
    auto* tip = HomeParts::label(PageLook::loc("Doble clic en una pista para empezar por ella."), Fonts::mono(10.5),
                                 hint, card);
    tip->setContentsMargins(0, 4, 0, 0);
    column->addWidget(tip);
    followPlayer();
}

QString AlbumTrackList::totalText() const { return total_->text(); }

void AlbumTrackList::followPlayer() {
    const auto track = context_.player->currentTrack();
    const std::optional<int64_t> id = track ? std::optional<int64_t>(track->id) : std::nullopt;
    if (id == current_ && !rows_.empty()) return;
    current_ = id;
    for (AlbumTrackRow* row : rows_) row->setCurrent(id && row->track().id == *id);
}

void AlbumTrackList::followStats() {
    for (AlbumTrackRow* row : rows_) row->setFavorite(stats_.isFavorite(row->track().path));
}

void AlbumTrackList::showMenu(size_t index, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TrackActions::populate(*menu, {album_.tracks()[index]}, context_.targets());
    menu->popup(globalPos);
}

}  // namespace quavel
