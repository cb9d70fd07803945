/*
 * Ties the playback options to the player, the radio, the queue store and the local cache. Most
 * controls call a setter at once, and follow brings them back in line on Player::changed or
 * Radio::enabledChanged. The remember-queue switch works on the settings by itself and reports the
 * user's edits. The cache size takes another path: it is measured on a background queue each time
 * the pane is shown or the cache is cleared, then posted to the main loop, where showCacheUsed
 * writes the text.
 */
#include "UI/Settings/PlaybackPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "Engine/LocalCache.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"
#include "Stores/QueueStore.h"
#include "UI/Kit/Fonts.h"
#include "UI/Settings/BoundToggle.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"
#include "Stores/StoreKeys.h"

namespace quavel {
namespace {

// Listing a cache of many files takes a while: it never runs on the main thread.
SerialQueue& sizeQueue() {
    // Created at first use and shared by every pane. Clearing and measuring go through the same
    // queue.
    static SerialQueue queue("Quavel.cacheSize");
    return queue;
}

QLabel* valueLabel(int width) {
    auto* label = new QLabel;
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Fonts::mono(12));
    return label;
}

}  // namespace

// Exactly zero means off; other values get one decimal, so 2.5 gives "2.5 s".
QString PlaybackPane::crossfadeText(double seconds) {
    // Crossfade switched off.
    if (seconds == 0) return loc("No");
    return QString::asprintf("%.1f s", seconds);
}

// The plus flag in the format gives positive gains a sign too, so a boost is as plain as a cut.
QString PlaybackPane::preampText(double db) {
    return QString::fromStdString(FormatText::numbers("%+.1f dB", {db}));
}

// Counts in powers of 1000, not 1024: 1,500,000 bytes come out as 1.5 MB, with the decimal mark of
// the session's locale.
QString PlaybackPane::bytesText(int64_t bytes) {
    const QLocale locale = SessionLocale::qt();
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

PlaybackPane::PlaybackPane(Parts parts, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      radioToggle_(new QCheckBox(loc("Radio al terminar la cola"))),
      rememberQueue_(nullptr),
      cacheMode_(new QComboBox),
      cacheNote_(nullptr),
      clearCache_(new QPushButton(loc("Vaciar caché"))),
      crossfade_(new QSlider(Qt::Horizontal)),
      crossfadeValue_(valueLabel(50)),
      skipSameAlbum_(new QCheckBox(loc("Sin crossfade dentro del mismo álbum"))),
      replayGain_(new QComboBox),
      preampRow_(nullptr),
      preamp_(new QSlider(Qt::Horizontal)),
      preampValue_(valueLabel(70)) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);
    Player& player = parts_.player;

    form->addRow(radioToggle_);
    connect(radioToggle_, &QCheckBox::toggled, this, [this](bool on) { parts_.radio.setEnabled(on); });
    // The radio has its own signal, so a change to it is followed even when the player reports
    // nothing.
    connect(&parts_.radio, &Radio::enabledChanged, this, [this] { follow(); });
    form->addNote(loc("Cuando suena la última canción de la cola, Quavel añade música parecida de tu biblioteca: los "
                      "mismos artistas y otros cercanos, los mismos géneros y la misma época, teniendo en cuenta tus "
                      "favoritas y lo que más escuchas. No repite discos ni lo que has oído hace poco. No actúa con "
                      "«Repetir» activado."));

    rememberQueue_ =
        new BoundToggle(parts_.settings, StoreKeys::rememberQueue, loc("Recordar la cola al cerrar Quavel"));
    form->addRow(rememberQueue_);
    // The switch emits edited after it has written the setting, so the queue store acts with the
    // new value in place. Switching on saves the present queue immediately; switching off deletes
    // what was saved.
    connect(rememberQueue_, &BoundToggle::edited, this, [this](bool on) {
        if (on)
            parts_.queueStore.saveNow(parts_.player);
        else
            parts_.queueStore.clear();
    });
    form->addNote(loc("Al volver a abrir, la cola, el orden aleatorio y la pista quedan como estaban, en pausa y en el "
                      "segundo exacto. Quavel no toma la salida de audio hasta que pulsas reproducir."));

    cacheMode_->addItem(loc("Copiar a caché local si están en red (recomendado)"), int(LocalCacheMode::automatic));
    cacheMode_->addItem(loc("Copiar siempre a caché local"), int(LocalCacheMode::always));
    cacheMode_->addItem(loc("Leer directamente del disco"), int(LocalCacheMode::never));
    form->addLabelled(loc("Archivos en red"), cacheMode_);
    connect(cacheMode_, &QComboBox::activated, this, [this](int index) {
        parts_.player.setCacheMode(LocalCacheMode(cacheMode_->itemData(index).toInt()));
    });
    QHBoxLayout* cacheRow = form->addRowLayout();
    cacheNote_ = SettingsForm::note(QString());
    cacheRow->addWidget(cacheNote_, 1, Qt::AlignVCenter);
    cacheRow->addWidget(clearCache_, 0, Qt::AlignVCenter);
    connect(clearCache_, &QPushButton::clicked, this, [this] {
        // Disabled until the job reports back, so repeated clicks cannot pile up further clears.
        clearCache_->setEnabled(false);
        LocalCache* cache = &parts_.cache;
        // The pane may be closed while the job runs, so it is held weakly and tested on the main
        // thread before use. The cache is held by a plain pointer and must outlive the queued job.
        QPointer<PlaybackPane> self(this);
        sizeQueue().async([cache, self] {
            cache->clear();
            // Measured again instead of taken as zero, so files that remain after the clear are
            // still counted.
            const int64_t left = cache->usedBytes();
            MainLoop::post([self, left] {
                if (!self) return;
                self->clearCache_->setEnabled(true);
                self->showCacheUsed(left);
            });
        });
    });
    // Gives the note its text with a provisional zero; the real size arrives after the pane is
    // first shown.
    showCacheUsed(0);

    auto* gapless = SettingsForm::note(loc("Siempre, entre pistas del mismo formato"));
    gapless->setWordWrap(false);
    form->addLabelled(loc("Reproducción sin pausas"), gapless);

    // Half-second steps: 0 … 10 s is 0 … 20.
    crossfade_->setRange(0, 20);
    crossfade_->setPageStep(2);
    QHBoxLayout* fadeRow = form->addRowLayout();
    fadeRow->addWidget(new QLabel(QStringLiteral("Crossfade")));
    fadeRow->addWidget(crossfade_, 1);
    fadeRow->addWidget(crossfadeValue_);
    // The slider holds whole steps, so 7 becomes 3.5 s. The handler sets only the player; the text
    // beside the slider is written in follow.
    connect(crossfade_, &QSlider::valueChanged, this,
            [this](int steps) { parts_.player.setCrossfadeSeconds(steps * 0.5); });
    form->addRow(skipSameAlbum_);
    connect(skipSameAlbum_, &QCheckBox::toggled, this, [this](bool on) { parts_.player.setCrossfadeSkipSameAlbum(on); });

    replayGain_->addItem(loc("Desactivado"), int(ReplayGainMode::off));
    replayGain_->addItem(loc("Por pista"), int(ReplayGainMode::track));
    replayGain_->addItem(loc("Por álbum"), int(ReplayGainMode::album));
    form->addLabelled(QStringLiteral("ReplayGain"), replayGain_);
    connect(replayGain_, &QComboBox::activated, this, [this](int index) {
        parts_.player.setReplayGain(ReplayGainMode(replayGain_->itemData(index).toInt()));
    });

    // Half-decibel steps: −12 … +6 dB is −24 … 12.
    preamp_->setRange(-24, 12);
    preamp_->setPageStep(2);
    QHBoxLayout* preampRow = form->addRowLayout();
    // The row's widget is kept so that follow can disable the label, slider and value together.
    preampRow_ = preampRow->parentWidget();
    preampRow->addWidget(new QLabel(loc("Preamplificación RG")));
    preampRow->addWidget(preamp_, 1);
    preampRow->addWidget(preampValue_);
    connect(preamp_, &QSlider::valueChanged, this, [this](int steps) { parts_.player.setReplayGainPreampDB(steps * 0.5); });
    form->finish();

    connect(&player, &Player::changed, this, &PlaybackPane::follow);
    follow();
}

void PlaybackPane::follow() {
    Player& player = parts_.player;
    // setChecked and setValue emit signals for changes made by code too. Unblocked, they would
    // send values back to the player and the radio, and the rounding below would overwrite a
    // stored value that lies between two steps.
    const QSignalBlocker a(radioToggle_), b(cacheMode_), c(crossfade_), d(skipSameAlbum_), e(replayGain_), f(preamp_);
    radioToggle_->setChecked(parts_.radio.enabled());
    cacheMode_->setCurrentIndex(cacheMode_->findData(int(player.cacheMode())));
    // Seconds become half-second steps, rounded to the nearest: 3.5 gives 7, while 3.3 gives 6.6
    // and so also 7. The text is made from the exact value and would still read "3.3 s".
    crossfade_->setValue(int(std::lround(player.crossfadeSeconds() * 2)));
    crossfadeValue_->setText(crossfadeText(player.crossfadeSeconds()));
    skipSameAlbum_->setChecked(player.crossfadeSkipSameAlbum());
    replayGain_->setCurrentIndex(replayGain_->findData(int(player.replayGain())));
    // Rounds instead of truncating, which matters below zero: -4.4 dB gives -8.8 and so step -9,
    // where a plain cast would give -8. The slider limits values outside its range, but the text
    // shows them as stored.
    preamp_->setValue(int(std::lround(player.replayGainPreampDB() * 2)));
    preampValue_->setText(preampText(player.replayGainPreampDB()));
    // The preamp is greyed out while ReplayGain is off; its value stays visible and is kept.
    preampRow_->setEnabled(player.replayGain() != ReplayGainMode::off);
}

// Measuring here and not in the constructor means that a pane never shown costs no listing, and
// that each return to it gets a new figure.
void PlaybackPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshCacheSize();
}

// Measures in the background and returns at once; the old figure stays visible until the result is
// posted. If the pane is gone by then, the result is dropped.
void PlaybackPane::refreshCacheSize() {
    LocalCache* cache = &parts_.cache;
    QPointer<PlaybackPane> self(this);
    sizeQueue().async([cache, self] {
        const int64_t used = cache->usedBytes();
        MainLoop::post([self, used] {
            if (self) self->showCacheUsed(used);
        });
    });
}

void PlaybackPane::showCacheUsed(int64_t bytes) {
    cacheUsed_ = bytes;
    cacheNote_->setText(loc("Para discos compartidos por red (SMB): Quavel copia la pista a este equipo antes de "
                            "reproducirla y prepara las dos siguientes, así la red no puede cortar el sonido. Caché: %@ "
                            "de 4 GB.",
                            {bytesText(bytes).toStdString()}));
    // Sent after the field and the text are set, so a listener finds the new size in both.
    emit cacheSizeShown();
}

}  // namespace quavel
