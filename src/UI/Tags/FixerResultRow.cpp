/*
 * Shows one search hit as a row: thumbnail, text lines, track count and a capsule rating how
 * likely the hit is. Everything but the picture is settled in the constructor from the hit and the
 * local track count. The row starts with a drawn placeholder, which setThumbnail replaces once an
 * image is at hand.
 */
#include "UI/Tags/FixerResultRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "Tags/FixerRules.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using namespace TagSheetLook;

namespace {

QPixmap placeholder() {
    QPixmap pix(48, 48);
    // A new pixmap has undefined contents, so it is cleared first, which leaves the corners
    // outside the rounded shape transparent.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 48, 48), 3, 3);
    p.fillPath(clip, Theme::panelHi());
    // The 24 px symbol is centred in the 48 px square: (48 - 24) / 2 = 12.
    p.drawPixmap(12, 12, Symbols::pixmap("opticaldisc", 24, Theme::muted()));
    return pix;
}

}  // namespace

FixerResultRow::FixerResultRow(const MBReleaseSummary& hit, int64_t localCount, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 8, 2);
    row->setSpacing(12);
    thumb_ = new QLabel(this);
    thumb_->setFixedSize(48, 48);
    thumb_->setPixmap(placeholder());
    row->addWidget(thumb_);

    auto* textBlock = new QVBoxLayout;
    textBlock->setSpacing(2);
    textBlock->addWidget(label(text(hit.title), this, sized(13, QFont::DemiBold)));
    textBlock->addWidget(label(text(hit.artistCredit ? joined(*hit.artistCredit) : ""), this, sized(11), Theme::accent()));
    textBlock->addWidget(label(text(FixerRules::hitDetails(hit)), this, sized(10), Theme::muted()));
    row->addLayout(textBlock, 1);

    // A hit without a track count is shown as 0 tracks. The number turns to the good colour only
    // when it equals the local count exactly.
    const int64_t count = hit.trackCount.value_or(0);
    QFont digits = Theme::mono();
    row->addWidget(label(QString::fromStdString(Loc::plural(count, "%@ pista", "%@ pistas", {std::to_string(count)})),
                         this, digits,
                         count == localCount ? Theme::good() : Theme::muted()));

    // The score is reduced to three grades, and the word and the colour must be chosen from the
    // same grade. Anything below probable falls to the last, muted one.
    const auto how = FixerRules::likelihood(ReleaseMatcher::score(hit, localCount));
    const char* word = how == FixerRules::Likelihood::veryProbable ? "Muy probable"
                       : how == FixerRules::Likelihood::probable   ? "Probable"
                                                                   : "Dudoso";
    const QColor color = how == FixerRules::Likelihood::veryProbable ? Theme::good()
                         : how == FixerRules::Likelihood::probable   ? Theme::info()
                                                                     : Theme::muted();
    likelihood_ = loc(word);
    row->addWidget(capsule(likelihood_, color, 0.15, this), 0, Qt::AlignVCenter);
}

// Draws at 96 px and halves the result for smoother edges, so the radius of 6 ends as the
// placeholder's 3. The image fills the square and is cropped about its centre: 500 × 400 becomes
// 120 × 96, drawn at x = (96 - 120) / 2 = -12, which loses 12 px on either side.
void FixerResultRow::setThumbnail(const QImage& image) {
    const QImage filled = image.scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap pix(96, 96);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 96, 96), 6, 6);
    p.setClipPath(clip);
    p.drawImage(QPointF((96 - filled.width()) / 2.0, (96 - filled.height()) / 2.0), filled);
    p.end();
    thumb_->setPixmap(pix.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace quavel
