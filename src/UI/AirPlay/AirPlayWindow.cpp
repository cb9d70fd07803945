/*
 * Builds one window with two alternative bodies, active_ and idle_, and shows the one that matches
 * whether the player has a renderer. The buttons only ask the player to start or stop AirPlay; the
 * layout follows when Player::changed runs refresh(), which reads everything from the player
 * again. Separately, the constructor has a worker run the discover function, and the answer comes
 * back to the main thread to fill or hide noDiscovery_. Colours are applied by one function that
 * runs at construction and again at each appearance change.
 */
#include "UI/AirPlay/AirPlayWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Network/AirPlayDiscovery.h"
#include "Network/AirPlayRenderer.h"
#include "Network/NetworkKeys.h"
#include "Platform/BoundedCalls.h"
#include "Platform/MainLoop.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel {
namespace {

QString loc(const char* key, std::vector<std::string> args = {}) {
    return QString::fromStdString(Loc::translate(key, args));
}

// Reserves the space of an icon but draws nothing: the pixmap depends on the theme, so the
// constructor's recolour function sets it.
QLabel* symbol(const char* name, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(size, size);
    return l;
}

// Wrapped text needs more height as it gets narrower, so the vertical policy lets the label grow
// beyond its hint.
QLabel* paragraph(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(font);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return l;
}

void tint(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// Fills each empty function on its own, so a caller may replace one and keep the others. An empty
// list is left alone here because the picker supplies that default itself.
AirPlaySpeakerPicker::Speakers withDefaults(AirPlaySpeakerPicker::Speakers s) {
    if (!s.discover) s.discover = [] { return AirPlayDiscovery::shared().start(); };
    if (!s.current)
        s.current = [] { return NetworkKeys::airPlaySink.read(Settings::shared()); };
    if (!s.choose)
        s.choose = [](const std::string& sink) {
            // The server's default is kept as the absence of the setting, not as a stored empty
            // string. The renderer is told in both cases, so the choice does not wait for the
            // setting to be read again.
            if (sink.empty()) NetworkKeys::airPlaySink.remove(Settings::shared());
            else NetworkKeys::airPlaySink.write(Settings::shared(), sink);
            AirPlayRenderer::chooseSink(sink);
        };
    return s;
}

}  // namespace

AirPlayWindow::AirPlayWindow(Player& player, AirPlaySpeakerPicker::Speakers speakers, QWidget* parent)
    : QWidget(parent), player_(player) {
    // With this margin on both sides the inside is 440 - 2 * 22 = 396 wide, the width given to the
    // bodies and the discovery message.
    constexpr int kMargin = 22;
    // The rows below are as wide as the window's inside, so a window sized to
    // its content (as the application's are) keeps this width in both layouts.
    constexpr int kInside = kWidth - 2 * kMargin;
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(16);
    // Must come before discover is copied and the rest moved into the picker below, or both would
    // get functions that may be empty.
    speakers = withDefaults(std::move(speakers));

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel* icon = symbol("airplayaudio", 30, this);
    auto* title = new QLabel(QStringLiteral("AirPlay"), this);
    title->setFont(Fonts::text(22, QFont::Bold));
    activeMark_ = new QWidget(this);
    auto* markLayout = new QHBoxLayout(activeMark_);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markLayout->setSpacing(4);
    auto* markText = new QLabel(loc("Activo"), activeMark_);
    markText->setFont(Fonts::text(13, QFont::DemiBold));
    QLabel* markIcon = symbol("dot.radiowaves.left.and.right", 16, activeMark_);
    markLayout->addWidget(markText);
    markLayout->addWidget(markIcon);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(activeMark_, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    noDiscovery_ = paragraph(QString(), Fonts::text(11), this);
    // The message will hold a reason that comes from outside this window, so it is shown literally
    // and never read as markup.
    noDiscovery_->setTextFormat(Qt::PlainText);
    noDiscovery_->setFixedWidth(kInside);
    noDiscovery_->hide();
    layout->addWidget(noDiscovery_);

    active_ = new QWidget(this);
    active_->setFixedWidth(kInside);
    auto* activeLayout = new QVBoxLayout(active_);
    activeLayout->setContentsMargins(0, 0, 0, 0);
    activeLayout->setSpacing(16);
    activeLayout->addWidget(
        paragraph(loc("Pulsa el botón y elige el altavoz AirPlay al que enviar la música."), Fonts::text(13), active_));
    auto* pickerRow = new QHBoxLayout;
    // Copied out first, because the next line moves speakers away and the worker at the end of the
    // constructor still needs this function.
    const auto discover = speakers.discover;
    picker_ = new AirPlaySpeakerPicker(std::move(speakers), active_);
    pickerRow->addStretch(1);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    activeLayout->addLayout(pickerRow);
    QLabel* caption = paragraph(loc("AirPlay envía siempre ALAC 16 bits / 44,1 kHz: sin pérdidas hasta calidad CD. El hi-res "
                                    "se reduce y no se aplican el DSP, ReplayGain ni el crossfade de Quavel. DSD y Ogg no se "
                                    "pueden enviar."),
                                Fonts::text(11), active_);
    activeLayout->addWidget(caption);
    back_ = new QPushButton(active_);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFont(Fonts::text(13));
    activeLayout->addWidget(back_, 0, Qt::AlignLeft);
    layout->addWidget(active_);

    idle_ = new QWidget(this);
    idle_->setFixedWidth(kInside);
    auto* idleLayout = new QVBoxLayout(idle_);
    idleLayout->setContentsMargins(0, 0, 0, 0);
    idleLayout->setSpacing(16);
    soundingAt_ = paragraph(QString(), Fonts::text(13), idle_);
    idleLayout->addWidget(soundingAt_);
    move_ = new QPushButton(loc("Pasar a AirPlay"), idle_);
    move_->setDefault(true);
    move_->setCursor(Qt::PointingHandCursor);
    move_->setFont(Fonts::text(13, QFont::DemiBold));
    idleLayout->addWidget(move_, 0, Qt::AlignLeft);
    refused_ = paragraph(QString(), Fonts::text(13), idle_);
    refused_->setTextFormat(Qt::PlainText);
    refused_->hide();
    idleLayout->addWidget(refused_);
    layout->addWidget(idle_);

    connect(move_, &QPushButton::clicked, this, [this] {
        // Whether the move worked is read from the renderer afterwards. With none, the player's
        // last error becomes the explanation; if there is no error text either, the label stays
        // hidden rather than leaving an empty row.
        player_.startAirPlay();
        // No speaker to send to: the music stays here, and this says why.
        const bool moved = player_.renderer() != nullptr;
        refused_->setText(moved ? QString() : QString::fromStdString(player_.lastError().value_or("")));
        refused_->setVisible(!moved && !refused_->text().isEmpty());
        // Only a top-level window sizes itself; embedded in another widget, its size is left to
        // the parent.
        if (isWindow()) adjustSize();
    });
    // Nothing is switched here: the idle body returns when the player reports the change and
    // refresh() finds no renderer.
    connect(back_, &QPushButton::clicked, this, [this] { player_.stopAirPlay(); });
    connect(&player_, &Player::changed, this, &AirPlayWindow::refresh);

    // Pixmaps and style sheets hold fixed colours, so they have to be made again for each
    // appearance. The captured labels are children of this window, and the connection below has
    // the window as its context, so the function is not called for labels already destroyed with
    // it.
    auto recolour = [this, icon, markText, markIcon, caption] {
        QPalette p = palette();
        p.setColor(QPalette::Window, Theme::bg());
        p.setColor(QPalette::WindowText, Theme::text());
        setPalette(p);
        icon->setPixmap(Symbols::pixmap("airplayaudio", 30, Theme::accent(), devicePixelRatioF()));
        markIcon->setPixmap(Symbols::pixmap("dot.radiowaves.left.and.right", 16, Theme::good(), devicePixelRatioF()));
        tint(markText, Theme::good());
        tint(caption, Theme::muted());
        tint(soundingAt_, Theme::muted());
        tint(refused_, Theme::warn());
        tint(noDiscovery_, Theme::warn());
        // The pressed shade comes from darker(120), which divides the brightness by 1.2: a value
        // of 240 becomes 200.
        move_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 7px; "
                                            "padding: 7px 16px; } QPushButton:pressed { background: %3; }")
                                 .arg(Theme::accent().name(), Theme::bg().name(), Theme::accent().darker(120).name()));
        back_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 7px; "
                                            "padding: 6px 14px; } QPushButton:pressed { background: %3; }")
                                 .arg(Theme::panelHi().name(), Theme::text().name(), Theme::line().name()));
    };
    recolour();
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, recolour);
    // Chooses the body and fills the texts before the first show; until this runs both bodies
    // would count as visible.
    refresh();

    // The sound server may be slow to answer: it is asked on a thread of its own.
    BoundedCalls::shared().release("Quavel.raopFind", 0, [self = QPointer<AirPlayWindow>(this), discover] {
        // Runs on the worker and may block, so it touches no widget; it uses only its own copy of
        // the function.
        std::optional<std::string> why = discover();
        MainLoop::post([self, why = std::move(why)] {
            // The window may have been closed before the answer came.
            if (!self) return;
            // No value means the server can look for speakers: the text is cleared and the row
            // hidden. discovered() is emitted either way.
            self->noDiscovery_->setText(why ? loc("No se pueden buscar altavoces AirPlay: %@", {*why}) : QString());
            self->noDiscovery_->setVisible(why.has_value());
            if (self->isWindow()) self->adjustSize();
            emit self->discovered();
        });
    });
}

// Asks relative to this window, so the answer is right even before the window itself is shown,
// when isVisible() would be false.
bool AirPlayWindow::showsActive() const { return active_->isVisibleTo(this); }

// Falls back to a general phrase both when there is no device and when the device has an empty
// name, so the sentences built on it are never left with a gap.
QString AirPlayWindow::outputName() const {
    const std::optional<AudioDevice> device = player_.currentDevice();
    if (device && !device->name.empty()) return QString::fromStdString(device->name);
    return loc("la salida local");
}

// Brings the whole window in line with the player; it keeps no earlier state to compare with, so
// it can run at any time and any number of times.
void AirPlayWindow::refresh() {
    const bool active = player_.renderer() != nullptr;
    const QString output = outputName();
    activeMark_->setVisible(active);
    active_->setVisible(active);
    idle_->setVisible(!active);
    // An old refusal is dropped once AirPlay is active, so it does not reappear when the idle body
    // comes back.
    if (active) refused_->hide();
    // The window follows its content: its height changes with the layout.
    if (isWindow()) adjustSize();
    back_->setText(loc("Volver a %@", {output.toStdString()}));
    // Where the music sounds, or, while nothing sounds, where it will.
    soundingAt_->setText(player_.isPlaying() ? loc("Quavel está sonando por %@.", {output.toStdString()})
                                             : loc("Quavel sonará por %@.", {output.toStdString()}));
}

}  // namespace quavel
