/*
 * Turns the player's current track into one body widget over a fixed footer. follow decides
 * whether a track needs loading, refresh forces a new load, and both hand their outcome to
 * display, the one place that replaces the body. track_ is the track on view, while loadedFor_ is
 * the last track a load was begun for and survives a pause with no track. An empty result_
 * together with a track means that the search is still running.
 */
#include "UI/Inspector/LyricsPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Inspector/EmptyPane.h"
#include "UI/Inspector/SheetWidgets.h"
#include "UI/Inspector/SyncedLyricsView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

QString loc(const char* key) { return QString::fromStdString(Loc::translate(key)); }

QLabel* muted(const QString& text, QWidget* parent, double size = 0) {
    auto* l = new QLabel(text, parent);
    // Titles and messages are shown literally, even if they contain something that looks like
    // markup.
    l->setTextFormat(Qt::PlainText);
    if (size > 0) l->setFont(Fonts::text(size));
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

}  // namespace

LyricsPane::LyricsPane(Player& player, DrawerSources sources, QWidget* parent)
    : QWidget(parent), player_(player), sources_(sources.withDefaults()) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    footer_ = new QWidget(this);
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(18, 6, 18, 6);
    title_ = muted({}, footer_, 11);
    source_ = muted({}, footer_, 11);
    again_ = new QPushButton(loc("Buscar de nuevo"), footer_);
    again_->setFont(Fonts::text(11));
    row->addWidget(title_);
    row->addStretch(1);
    row->addWidget(source_);
    row->addWidget(again_);
    column_->addWidget(footer_);
    // The button sits in the footer, which outlives every body, so its own click can replace the
    // body. The footer is hidden during a search, so the button cannot be clicked again until an
    // outcome is displayed.
    connect(again_, &QPushButton::clicked, this, &LyricsPane::refresh);
    connect(&player_, &Player::changed, this, &LyricsPane::follow);
    follow();
    if (!body_) display(result_);
}

// Runs on every change of the player, so it must do nothing when the track is the same. With no
// track it clears track_ but keeps loadedFor_ and result_: if track 7 stops and then returns, its
// outcome is displayed again without a new request.
void LyricsPane::follow() {
    const std::optional<Track> track = player_.currentTrack();
    if (!track) {
        if (shown_ != Shown::noTrack || !body_) {
            track_.reset();
            display(result_);
        }
        return;
    }
    if (loadedFor_ == track->id) {
        if (!track_ || track_->id != track->id) {  // the same track came back: its outcome stays
            track_ = track;
            display(result_);
        }
        return;
    }
    track_ = track;
    loadedFor_ = track->id;
    // Raised even when the outcome is already remembered, so that a late answer for the previous
    // track cannot replace it.
    const uint64_t generation = ++generation_;
    if (auto known = sources_.remembered(track->id)) {
        display(known);
        return;
    }
    // The searching state goes up before the request, so an answer delivered during the call
    // itself is not overwritten by it.
    display(std::nullopt);
    QPointer<LyricsPane> self(this);
    // Copied so that the callback can store the answer even after the pane is gone; the pane
    // itself is reached only through the QPointer.
    auto remember = sources_.remember;
    const int64_t id = track->id;
    sources_.lyrics(*track, false, [self, remember, id, generation](LyricsResult r) {
        remember(id, r);
        if (self && self->generation_ == generation) self->display(std::move(r));
    });
}

// Unlike follow, it does not consult the remembered outcomes and passes true to the request. The
// new answer is then remembered under the same id. The raised generation also drops a first answer
// still on its way.
void LyricsPane::refresh() {
    if (!track_) return;
    const uint64_t generation = ++generation_;
    display(std::nullopt);
    QPointer<LyricsPane> self(this);
    auto remember = sources_.remember;
    const int64_t id = track_->id;
    sources_.lyrics(*track_, true, [self, remember, id, generation](LyricsResult r) {
        remember(id, r);
        if (self && self->generation_ == generation) self->display(std::move(r));
    });
}

// Rebuilds the body from track_ and result_, tested in that order: without a track the result is
// stored but not shown, which lets an answer arrive during a pause and appear when the track
// returns. synced_ points into the old body, so it is cleared along with it.
void LyricsPane::display(std::optional<LyricsResult> result) {
    result_ = std::move(result);
    delete body_;
    body_ = nullptr;
    synced_ = nullptr;
    bodyText_.clear();
    QString source;
    bool footer = true;
    if (!track_) {
        shown_ = Shown::noTrack;
        bodyText_ = loc("Pon algo a sonar para ver su letra.");
        body_ = new EmptyPane(bodyText_, this);
        footer = false;
    } else if (!result_) {
        shown_ = Shown::searching;
        bodyText_ = loc("Buscando la letra…");
        body_ = new EmptyPane(bodyText_, this);
        footer = false;
    } else if (result_->kind == LyricsResult::Kind::found && result_->lyrics) {
        const Lyrics& l = *result_->lyrics;
        source = QString::fromStdString(Loc::translate("Letra: ") + Loc::translate(l.source) +
                                        Loc::translate(l.synced ? " · sincronizada" : " · sin sincronizar"));
        // Tested before the timed lines, so an instrumental shows the placeholder even if it
        // carries some.
        if (l.instrumental) {
            shown_ = Shown::instrumental;
            bodyText_ = QStringLiteral("♪ Instrumental");
            body_ = new EmptyPane(bodyText_, this);
        } else if (l.synced) {
            shown_ = Shown::synced;
            synced_ = new SyncedLyricsView(player_, *l.synced, this);
            body_ = synced_;
        } else {
            // Lyrics with neither timing nor plain text end up here as an empty text.
            shown_ = Shown::plain;
            bodyText_ = QString::fromStdString(l.plain.value_or(""));
            auto* holder = new QWidget;
            auto* text = new QLabel(bodyText_, holder);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setFont(Fonts::text(17));
            text->setMaximumWidth(640);
            text->setContentsMargins(20, 24, 20, 24);
            auto* centre = new QHBoxLayout(holder);
            centre->addStretch(1);
            // The large stretch gives the text nearly all the width until it reaches its 640 point
            // limit; the side stretches share whatever is left and keep it centred.
            centre->addWidget(text, 100);
            centre->addStretch(1);
            body_ = SheetWidgets::scrolling(holder, this);
        }
    } else if (result_->kind == LyricsResult::Kind::notFound) {
        shown_ = Shown::notFound;
        bodyText_ = QString::fromStdString(result_->message);
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setSpacing(10);
        col->addStretch(1);
        auto* symbol = new QLabel(box);
        symbol->setPixmap(Symbols::pixmap("text.badge.xmark", 28, Theme::muted(), devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        col->addWidget(symbol);
        auto* message = muted(bodyText_, box);
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        col->addWidget(message);
        auto* tip = muted(loc("Truco: un archivo .lrc con el mismo nombre que la pista, en su carpeta, se usa siempre."),
                          box, 11);
        tip->setAlignment(Qt::AlignCenter);
        tip->setWordWrap(true);
        col->addWidget(tip);
        col->addStretch(1);
        // A short pane scrolls to the tip rather than squeezing it.
        body_ = SheetWidgets::scrolling(box, this);
    } else {
        // Also reached by a found result that carries no lyrics.
        shown_ = Shown::failed;
        bodyText_ = QString::fromStdString(result_->message);
        body_ = new EmptyPane(bodyText_, this);
    }
    // Index 0 keeps the body above the footer, which has been in the column since construction.
    column_->insertWidget(0, body_, 1);
    body_->show();
    footer_->setVisible(footer);
    if (track_) title_->setText(QString::fromStdString(track_->displayTitle() + " — " + track_->displayArtist()));
    source_->setText(source);
    source_->setVisible(!source.isEmpty());
}

// isVisibleTo asks whether the footer would show if the pane did, so the answer is right even
// while the pane itself is off screen.
QString LyricsPane::footerTitle() const { return footer_->isVisibleTo(this) ? title_->text() : QString(); }
QString LyricsPane::footerSource() const {
    return footer_->isVisibleTo(this) && source_->isVisibleTo(this) ? source_->text() : QString();
}

}  // namespace quavel
