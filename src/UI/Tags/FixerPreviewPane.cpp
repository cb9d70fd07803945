/*
 * Lays out the preview of one release against an album and reports the user's choices by signal.
 * The constructor pairs the album's tracks with the release once, and the warning line and the
 * table are both drawn from that stored result. The two check boxes hold the options themselves,
 * so writeTags and saveCover read them directly. The owner reports a run through setApplying and
 * its outcome through setDone; these and the check boxes all end in updateApply, which alone
 * decides whether the apply button can be pressed.
 */
#include "UI/Tags/FixerPreviewPane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Tags/FixerRules.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using namespace TagSheetLook;

namespace {

// Draws the cover, or a captioned placeholder, into a rounded square of 150 logical pixels. The
// pixmap holds side * dpr device pixels so that it stays sharp on a dense display, while the
// painter works in logical units.
QLabel* coverBox(const std::optional<QImage>& cover, QWidget* parent) {
    const int side = 150;
    const qreal dpr = parent->devicePixelRatioF();
    QPixmap pix(QSize(side, side) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 6, 6);
    p.setClipPath(clip);
    if (cover) {
        // The image is enlarged or reduced until it fills the square, and the excess is cut
        // equally from both sides. At a ratio of 2 a cover of 600 × 400 becomes 450 × 300, and the
        // source rectangle starts at x = (450 - 300) / 2 = 75 and is 300 wide.
        const QImage filled = cover->scaled(QSize(side, side) * dpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QRectF(0, 0, side, side), filled,
                    QRectF((filled.width() - side * dpr) / 2, (filled.height() - side * dpr) / 2, side * dpr, side * dpr));
    } else {
        p.fillRect(QRectF(0, 0, side, side), Theme::panelHi());
        p.setPen(Theme::muted());
        p.setFont(sized(11));
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, loc("Sin portada"));
    }
    // Painting has to end before the pixmap is handed to the label.
    p.end();
    auto* box = new QLabel(parent);
    box->setObjectName("cover");
    box->setFixedSize(side, side);
    box->setPixmap(pix);
    return box;
}

// The duration column: the time, then the pairing mark after it, centred.
class DurationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option from the item first. Set before that call, these two values
    // could be overwritten.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Right;
        option->displayAlignment = Qt::AlignCenter;
    }
};

// Counts by path, as FixerRules judges it. The number sets the wording of the tag option, whether
// it can be changed, and whether the note about other formats appears.
int flacCount(const Album& album) {
    int n = 0;
    for (const Track& t : album.tracks()) n += FixerRules::isFlacPath(t.path) ? 1 : 0;
    return n;
}

}  // namespace

FixerPreviewPane::FixerPreviewPane(const Album& album, const MBRelease& release, const std::optional<QImage>& cover,
                                   bool hasCoverData, bool writeTags, bool saveCover, QWidget* parent)
    : QWidget(parent), matches_(ReleaseMatcher::match(album.tracks().toVector(), release)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(coverBox(cover, this), 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(4);
    facts->addWidget(label(text(release.title), this, sized(18, QFont::Bold)));
    facts->addWidget(label(text(release.artistCredit ? joined(*release.artistCredit) : ""), this, sized(13), Theme::accent()));
    facts->addWidget(label(text(FixerRules::factsLine(release)), this, sized(11), Theme::muted()));
    // One pair that is not safe is enough to replace the confirmation with the warning and its
    // count.
    const int unsafe = FixerRules::unsafeCount(matches_);
    QWidget* pairing =
        unsafe == 0 ? symbolLabel("checkmark.seal", loc("Todas las pistas cuadran (duración ±3 s)."), Theme::good(), sized(11), this)
                    : symbolLabel("exclamationmark.triangle",
                                  loc("%@ pista(s) sin pareja segura: esas no se tocarán.", {std::to_string(unsafe)}),
                                  Theme::warn(), sized(11), this);
    // symbolLabel returns a container, and the text label inside it is found by its object name.
    // pairingLabel dereferences this pointer, so the name must stay the same on both sides.
    pairing_ = pairing->findChild<QLabel*>("text");
    facts->addWidget(pairing);
    const int flac = flacCount(album);
    tagSwitch_ = new QCheckBox(QString::fromStdString(Loc::plural(flac, "Escribir etiquetas en el archivo FLAC",
                                                                  "Escribir etiquetas en los %@ archivos FLAC",
                                                                  {std::to_string(flac)})),
                               this);
    tagSwitch_->setChecked(writeTags);
    tagSwitch_->setEnabled(flac > 0);
    coverSwitch_ = new QCheckBox(loc("Guardar la portada como cover.jpg en la carpeta del álbum"), this);
    coverSwitch_->setChecked(saveCover);
    coverSwitch_->setEnabled(hasCoverData);
    facts->addWidget(tagSwitch_);
    facts->addWidget(coverSwitch_);
    // Shown when at least one file is not FLAC, for example with 10 FLAC files among 12 tracks.
    if (flac < int(album.tracks().size()))
        facts->addWidget(label(loc("Los archivos que no son FLAC no se modifican."), this, sized(10), Theme::muted()));
    facts->addStretch(1);
    header->addLayout(facts, 1);
    column->addLayout(header);

    // Row i shows matches_[i]. Sorting is not turned on, so the two keep the same order.
    table_ = new QTableWidget(int(matches_.size()), 3, this);
    table_->setHorizontalHeaderLabels({loc("Archivo"), loc("Nuevo título"), loc("Duración")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setTabKeyNavigation(false);  // the arrows move in the table; Tab goes on to the next control
    table_->setTextElideMode(Qt::ElideMiddle);
    // The file name and the new title share the width left over by the duration column, which
    // stays at 90.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    table_->setColumnWidth(2, 90);
    // The table does not take ownership of a column delegate, so the delegate is given the table
    // as its parent and is deleted with it.
    table_->setItemDelegateForColumn(2, new DurationDelegate(table_));
    for (int i = 0; i < int(matches_.size()); ++i) {
        const TrackMatch& m = matches_[size_t(i)];
        table_->setItem(i, 0, new QTableWidgetItem(text(FixerRules::fileName(m.local.path))));
        table_->setItem(i, 1, new QTableWidgetItem(text(FixerRules::newTitle(m))));
        const bool safe = FixerRules::isSafe(m);
        auto* length = new QTableWidgetItem(text(FormatText::duration(m.local.duration)));
        length->setFont(Theme::mono());
        length->setIcon(Symbols::icon(safe ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                                      safe ? Theme::good() : Theme::warn(), 14));
        // Keeps the verdict as data beside the icon, so it can be read from the item without
        // inspecting the picture.
        length->setData(Qt::UserRole, safe);
        table_->setItem(i, 2, length);
    }
    column->addWidget(table_, 1);

    auto* bar = new QHBoxLayout;
    back_ = new QPushButton(loc("← Otros resultados"), this);
    bar->addWidget(back_);
    bar->addStretch(1);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(160);
    progress_->hide();
    bar->addWidget(progress_);
    done_ = label({}, this, sized(13), Theme::good());
    done_->hide();
    bar->addWidget(done_);
    apply_ = new QPushButton(loc("Aplicar"), this);
    // In a dialog, Enter presses this button.
    apply_->setDefault(true);
    bar->addWidget(apply_);
    column->addLayout(bar);

    connect(back_, &QPushButton::clicked, this, &FixerPreviewPane::back);
    connect(apply_, &QPushButton::clicked, this, &FixerPreviewPane::applyRequested);
    // Connected only after both boxes have their starting state, so setting that state emits no
    // optionsChanged. The apply button therefore needs the explicit updateApply below.
    for (QCheckBox* box : {tagSwitch_, coverSwitch_})
        connect(box, &QCheckBox::toggled, this, [this] {
            updateApply();
            emit optionsChanged();
        });
    updateApply();
}

bool FixerPreviewPane::writeTags() const { return tagSwitch_->isChecked(); }
bool FixerPreviewPane::saveCover() const { return coverSwitch_->isChecked(); }

// progress is a fraction from 0 to 1, shown in thousandths: 0.5 gives 500. The bar is visible only
// while applying. The done message is independent and is not cleared here.
void FixerPreviewPane::setApplying(bool applying, double progress) {
    applying_ = applying;
    progress_->setVisible(applying);
    progress_->setValue(int(progress * 1000));
    updateApply();
}

// A value shows the message and keeps the apply button disabled, even after applying ends. Passing
// nullopt hides the message and lifts that block.
void FixerPreviewPane::setDone(const std::optional<QString>& done) {
    hasDone_ = done.has_value();
    done_->setVisible(hasDone_);
    done_->setText(done.value_or(QString()));
    updateApply();
}

// Apply needs three things at once: no run in progress, no outcome on display and at least one
// option ticked. Every change to one of these must be followed by a call to this method.
void FixerPreviewPane::updateApply() {
    apply_->setEnabled(!applying_ && !hasDone_ && (writeTags() || saveCover()));
}

}  // namespace quavel
