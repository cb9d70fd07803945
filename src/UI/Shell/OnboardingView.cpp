/*
 * Builds the first-run page and links it to two sources: the injected folder dialog, whose results
 * go into the library, and the player, whose current device fills the output line. The page does
 * not close itself after folders are added; whoever shows it decides that. Without a dialog
 * function the button does nothing, and without a player the output line stays hidden.
 */
#include "UI/Shell/OnboardingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "Records/AudioDevice.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/ShellLibrary.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

OnboardingView::OnboardingView(ShellLibrary& library, Player* player, ChooseFolders choose, QWidget* parent)
    : QWidget(parent),
      library_(library),
      player_(player),
      choose_(std::move(choose)),
      button_(new QPushButton(Symbols::icon("folder.badge.plus", Qt::white, 16), loc("Elegir carpeta…"), this)),
      output_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(18);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(new SectionLabel(loc("Primer paso"), this));

    auto* headline = new QLabel(loc("Añade la carpeta donde guardas tu música"), this);
    headline->setFont(Fonts::text(30, QFont::DemiBold));
    headline->setWordWrap(true);
    column->addWidget(headline);

    auto* paragraph = new QLabel(
        loc("Quavel indexa FLAC, ALAC, AAC, MP3, Ogg Vorbis, WAV, AIFF, DSF y DFF, lee etiquetas y portadas, y vigila "
            "la carpeta para incorporar lo nuevo sin reindexar a mano. Todo queda en este ordenador; no hay cuentas ni "
            "telemetría."),
        this);
    paragraph->setWordWrap(true);
    paragraph->setMaximumWidth(560);
    paragraph->setForegroundRole(QPalette::PlaceholderText);  // muted
    column->addWidget(paragraph);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    button_->setDefault(true);
    button_->setMinimumHeight(34);
    button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px;"
                                          " padding: 6px 18px; font-weight: 600; }")
                               .arg(Theme::accent().name()));
    connect(button_, &QPushButton::clicked, this, &OnboardingView::chooseFolder);
    row->addWidget(button_);
    // The symbol and the text share one box, so a single visibility switch hides both and
    // outputText() can test it.
    outputBox_ = new QWidget(this);
    auto* outputRow = new QHBoxLayout(outputBox_);
    outputRow->setContentsMargins(0, 0, 0, 0);
    outputRow->setSpacing(6);
    auto* speaker = new QLabel(outputBox_);
    speaker->setPixmap(Symbols::pixmap("hifispeaker.2", 16, Theme::muted(), devicePixelRatioF()));
    outputRow->addWidget(speaker);
    // The label was created as a child of the page; inside the box it is hidden and shown along
    // with it.
    output_->setParent(outputBox_);
    output_->setFont(Fonts::text(13));
    output_->setForegroundRole(QPalette::PlaceholderText);
    outputRow->addWidget(output_);
    row->addWidget(outputBox_);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    if (player_) connect(player_, &Player::changed, this, &OnboardingView::followPlayer);
    // Runs without a player too: that is what hides the output box, which is otherwise visible by
    // default.
    followPlayer();
}

// The injected dialog returns no value when cancelled, and the library is then left alone; an
// empty list likewise adds nothing.
void OnboardingView::chooseFolder() {
    if (!choose_) return;
    // The top-level window is passed as the parent so that the modal dialog belongs to the whole
    // window rather than to this page.
    auto chosen = choose_(window(), loc("Añadir a la biblioteca"),
                                        loc("Elige las carpetas donde guardas tu música (FLAC, ALAC, DSF…)"));
    if (!chosen) return;
    // Folders are added one call at a time, which keeps the order the dialog returned.
    for (const std::string& folder : *chosen) library_.addFolder(folder);
}

// The label keeps its old text when the device disappears, so the box's hidden flag decides
// whether there is a line to report.
QString OnboardingView::outputText() const { return outputBox_->isHidden() ? QString() : output_->text(); }

void OnboardingView::followPlayer() {
    // A missing player and a player without a known device both end as an empty optional, so the
    // lines below need no separate null check.
    const auto device = player_ ? player_->currentDevice() : std::nullopt;
    outputBox_->setVisible(device.has_value());
    // The values fill the placeholders in order: a device "DAC" with transport "USB" reads
    // "Salida: DAC · USB" before any translation.
    if (device) output_->setText(loc("Salida: %@ · %@", {device->name, device->transport}));
}

}  // namespace quavel
