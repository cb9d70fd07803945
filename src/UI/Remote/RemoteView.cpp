/*
 * Shows and controls the phone remote: the switch, addresses with their QR code, the pairing code,
 * access from outside and the paired devices. The widgets are built once in the constructor; after
 * that refresh() copies RemoteState into them whenever it signals a change. User actions go the
 * other way, through the Actions functions, and the page waits for the state to change before it
 * redraws. A one-second timer, running only while the view is shown, moves the countdown and asks
 * for a new code when one runs out. A theme change goes through recolour() and then a forced
 * refresh().
 */
#include "UI/Remote/RemoteView.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/BoundedCalls.h"
#include "Platform/Clock.h"
#include "Platform/DnsSdService.h"
#include "Platform/LanIPv4.h"
#include "Platform/ThreadTop.h"
#include "Platform/MainLoop.h"
#include "Records/Loc.h"
#include "Remote/InternetAccess.h"
#include "Remote/RemoteServer.h"
#include "Remote/RemoteState.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Remote/QRCodeView.h"
#include "UI/Remote/RemoteViewText.h"

namespace quavel {
namespace {

constexpr double kCallout = 13;
constexpr double kCaption = 11;
constexpr double kHeadline = 14;

QString loc(const char* key) { return QString::fromStdString(Loc::translate(key)); }
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Sets both roles because widgets differ in which one they draw with; labels and frames use
// WindowText.
void tint(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent, bool wraps = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    if (wraps) {
        l->setWordWrap(true);
        // A wrapped label can grow taller than its hint but not shrink below it, so lines aren't
        // cut off when the layout is tight.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        policy.setHeightForWidth(true);  // its height follows the width it is given
        l->setSizePolicy(policy);
    }
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QPushButton* smallButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(Fonts::text(kCaption));
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// The small buttons, in the theme's colours of the moment.
QString buttonStyle() {
    // The three-argument arg() fills every place in one pass, and %3 appears twice: the line
    // colour is both the border and the background while pressed.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 3px 10px; } QPushButton:pressed { background: %3; }")
        .arg(Theme::panelHi().name(), Theme::text().name(), Theme::line().name());
}

QColor tintColor(RemoteViewText::Tint t) {
    switch (t) {
        case RemoteViewText::Tint::good: return Theme::good();
        case RemoteViewText::Tint::muted: return Theme::muted();
        case RemoteViewText::Tint::warn: return Theme::warn();
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new tint is not handled.
    return Theme::muted();
}

// The machine's names are read off the main thread (the host name asks the
// Avahi daemon), on a thread the quit's drain waits for, and published into
// the state, which lives as long as the program. No thread free: they stay unknown.
void readAddressesInBackground(RemoteState& state) {
    // state is captured by reference and used after this function returns, so only a state that
    // outlives both the thread and the posted call may be passed.
    BoundedCalls::shared().start("Quavel.addrs", [&state] {
        std::optional<std::string> host;
        std::vector<std::string> ips;
        // What the reads throw is said; the names stay unknown.
        try {
            // Both reads finish before anything is posted, so a throw in the second also discards
            // a host name already read; the state gets both or neither.
            host = DnsSdService::hostNameFqdn();
            ips = lanIPv4();
        } catch (...) {
            caughtAtThreadTop("Quavel.addresses");
            return;
        }
        // The state's changes redraw widgets, which only the main thread may do, so the results
        // are moved into a call that runs there.
        MainLoop::post([&state, host = std::move(host), ips = std::move(ips)]() mutable {
            state.setAddresses(std::move(host), std::move(ips));
        });
    });
}

// Fills only the functions the caller left empty. The shared server and internet objects are
// reached inside the lambdas, so supplying an action keeps the view from touching the shared
// object through it.
RemoteView::Actions withDefaults(RemoteView::Actions a) {
    if (!a.setEnabled) a.setEnabled = [](bool on) { RemoteServer::shared().setEnabled(on); };
    if (!a.rotateCode) a.rotateCode = [] { RemoteServer::shared().rotateCode(); };
    if (!a.forget) a.forget = [](const std::string& id) { RemoteServer::shared().forget(id); };
    if (!a.setInternet) a.setInternet = [](bool on) { InternetAccess::shared().setEnabled(on); };
    if (!a.recheck) a.recheck = [] { InternetAccess::shared().recheck(); };
    if (!a.readAddresses) a.readAddresses = readAddressesInBackground;
    if (!a.now) a.now = [] { return Clock::system().now(); };
    if (!a.tlsPort) a.tlsPort = [] { return InternetAccess::shared().port(); };
    return a;
}

}  // namespace

RemoteView::RemoteView(RemoteState& state, Actions actions, QWidget* parent)
    : QWidget(parent), state_(state), actions_(withDefaults(std::move(actions))) {
    // Set before the refresh() at the end of the constructor, which draws the countdown from it.
    now_ = actions_.now();
    setAutoFillBackground(true);
    setFixedWidth(640);
    setMinimumHeight(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    // 1. Title and the server's switch.
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(loc("Mando del iPhone"), Fonts::text(22, QFont::Bold), this), 0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    enabled_ = new QCheckBox(loc("Activado"), this);
    enabled_->setFont(Fonts::text(kCallout));
    titleRow->addWidget(enabled_, 0, Qt::AlignBaseline);
    layout->addLayout(titleRow);

    // 2. What it is.
    explanation_ = label(loc("Controla Quavel desde Safari en el iPhone, el iPad o cualquier navegador de casa. Solo "
                             "responde a la red local, y cada dispositivo necesita un código la primera vez."),
                         Fonts::text(kCallout), this, true);
    // mutedLabels_ lists the labels recolour() tints again after a theme change. It keeps bare
    // pointers, so only labels that live as long as the view belong in it; the address lines and
    // device rows are deleted and remade, and are tinted where they are made.
    mutedLabels_ << explanation_;
    layout->addWidget(explanation_);

    // 3. Starting, or the addresses, QR code and pairing code.
    starting_ = new QWidget(this);
    auto* startingLayout = new QHBoxLayout(starting_);
    startingLayout->setContentsMargins(0, 0, 0, 0);
    startingLayout->setSpacing(8);
    auto* spinner = new QProgressBar(starting_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 6);
    startingText_ = label(loc("Arrancando…"), Fonts::text(kCallout), starting_);
    mutedLabels_ << startingText_;
    startingLayout->addWidget(spinner, 0, Qt::AlignVCenter);
    startingLayout->addWidget(startingText_, 0, Qt::AlignVCenter);
    startingLayout->addStretch(1);
    layout->addWidget(starting_);

    ready_ = new QWidget(this);
    auto* readyLayout = new QHBoxLayout(ready_);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    readyLayout->setSpacing(22);
    qr_ = new QRCodeView(ready_);
    readyLayout->addWidget(qr_, 0, Qt::AlignTop);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(10);
    steps->addWidget(label(loc("1. En el iPhone, abre la cámara y apunta al código QR, o escribe en Safari:"),
                           Fonts::text(kCallout), ready_, true));
    // The address lines have a container of their own, so refresh() can empty its layout without
    // disturbing the steps around it.
    urls_ = new QWidget(ready_);
    urlsLayout_ = new QVBoxLayout(urls_);
    urlsLayout_->setContentsMargins(0, 0, 0, 0);
    urlsLayout_->setSpacing(10);
    steps->addWidget(urls_);
    steps->addSpacing(4);
    steps->addWidget(label(loc("2. Escribe este código:"), Fonts::text(kCallout), ready_, true));
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    // Starts empty, like the countdown; refresh() fills both from the state before the constructor
    // ends.
    code_ = label(QString(), Fonts::mono(34, QFont::Bold), ready_);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    countdown_ = label(QString(), Fonts::text(kCaption), ready_);
    mutedLabels_ << countdown_;
    newCode_ = smallButton(loc("Nuevo código"), ready_);
    codeRow->addWidget(code_, 0, Qt::AlignBaseline);
    codeRow->addWidget(countdown_, 0, Qt::AlignBaseline);
    codeRow->addWidget(newCode_, 0, Qt::AlignVCenter);
    codeRow->addStretch(1);
    steps->addLayout(codeRow);
    // Takes the countdown's role when no code could be made: refresh() shows one or the other,
    // never both.
    codeFailed_ = label(loc("No se pudo crear un código: el sistema no da números aleatorios, así que no se puede "
                            "emparejar. Prueba «Nuevo código» dentro de un momento."),
                        Fonts::text(kCallout), ready_, true);
    steps->addWidget(codeFailed_);
    QLabel* homeScreen = label(loc("3. En Safari: Compartir ▸ «Añadir a pantalla de inicio» para tenerlo como una app."),
                               Fonts::text(kCallout), ready_, true);
    mutedLabels_ << homeScreen;
    steps->addWidget(homeScreen);
    steps->addStretch(1);
    readyLayout->addLayout(steps, 1);
    layout->addWidget(ready_);

    // 4. Access from outside the home.
    internetSection_ = new QWidget(this);
    auto* internetLayout = new QVBoxLayout(internetSection_);
    internetLayout->setContentsMargins(0, 0, 0, 0);
    internetLayout->setSpacing(8);
    internetLayout->addWidget(divider(internetSection_));
    auto* internetTitle = new QHBoxLayout;
    internetTitle->addWidget(label(loc("Fuera de casa"), Fonts::text(kHeadline, QFont::DemiBold), internetSection_), 0,
                             Qt::AlignBaseline);
    internetTitle->addStretch(1);
    internet_ = new QCheckBox(loc("Activado"), internetSection_);
    internet_->setFont(Fonts::text(kCallout));
    internetTitle->addWidget(internet_, 0, Qt::AlignBaseline);
    internetLayout->addLayout(internetTitle);
    QLabel* internetText = label(
        loc("Los dispositivos ya emparejados podrán usar tu biblioteca desde cualquier sitio. Quavel pide a tu router "
            "que abra un puerto y guarda tu dirección actual en un servicio de enlace, con un identificador aleatorio. "
            "El audio va directo entre tu ordenador y el dispositivo, cifrado y sin pasar por ningún servidor. Los "
            "desconocidos no reciben respuesta."),
        Fonts::text(kCallout), internetSection_, true);
    mutedLabels_ << internetText;
    internetLayout->addWidget(internetText);
    statusRow_ = new QWidget(internetSection_);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    statusIcon_ = new QLabel(statusRow_);
    statusIcon_->setFixedSize(20, 20);
    statusLayout->addWidget(statusIcon_, 0, Qt::AlignTop);
    auto* statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(3);
    statusTitle_ = label(QString(), Fonts::text(kCallout, QFont::Medium), statusRow_, true);
    statusDetail_ = label(QString(), Fonts::text(kCaption), statusRow_, true);
    statusDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusDetail_->setTextFormat(Qt::PlainText);  // may carry a message from outside
    mutedLabels_ << statusDetail_;
    statusTexts->addWidget(statusTitle_);
    statusTexts->addWidget(statusDetail_);
    statusLayout->addLayout(statusTexts, 1);
    recheck_ = smallButton(loc("Comprobar"), statusRow_);
    statusLayout->addWidget(recheck_, 0, Qt::AlignTop);
    internetLayout->addWidget(statusRow_);
    layout->addWidget(internetSection_);

    // 5–7. The paired devices.
    layout->addWidget(divider(this));
    layout->addWidget(label(loc("Dispositivos emparejados"), Fonts::text(kHeadline, QFont::DemiBold), this));
    noDevices_ = label(loc("Ninguno todavía."), Fonts::text(kCallout), this);
    mutedLabels_ << noDevices_;
    layout->addWidget(noDevices_);
    // Holds one row per device. Its layout is emptied and filled by refreshDevices(), while
    // noDevices_ stands in when there are none.
    devices_ = new QWidget(this);
    devicesLayout_ = new QVBoxLayout(devices_);
    devicesLayout_->setContentsMargins(0, 0, 0, 0);
    devicesLayout_->setSpacing(10);
    layout->addWidget(devices_);
    layout->addStretch(1);

    // Only set up here; showEvent() starts it and hideEvent() stops it.
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &RemoteView::tick);

    // toggled also fires when code changes the box, not just the user. refresh() and
    // refreshInternet() therefore block the boxes' signals while they copy the state into them.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { actions_.setEnabled(on); });
    connect(internet_, &QCheckBox::toggled, this, [this](bool on) { actions_.setInternet(on); });
    connect(newCode_, &QPushButton::clicked, this, [this] { actions_.rotateCode(); });
    connect(recheck_, &QPushButton::clicked, this, [this] { actions_.recheck(); });
    connect(&state_, &RemoteState::changed, this, &RemoteView::refresh);
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, [this] {
        recolour();
        // Address lines and device rows get their colours and icons when they are made, so a new
        // palette doesn't reach them. The flag makes refresh() remake both even though their data
        // is unchanged, and is cleared at once so later refreshes can skip them again.
        recoloured_ = true;
        refresh();
        recoloured_ = false;
    });
    recolour();
    refresh();
}

// As tall as the wrapped texts need at the fixed width (a window's own
// adjustSize would cut it to part of the screen).
QSize RemoteView::sizeHint() const {
    // The plain size hint ignores how the texts wrap at this width, so the layout is asked for its
    // height at that width when it can tell. The minimum still holds: 500 needed gives 560, while
    // 700 needed gives 700.
    const int fitted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    return {width(), std::max(minimumHeight(), fitted)};
}

// "Olvidar" is the only push button a device row has, so every one found under devices_ is a
// forget button.
QList<QPushButton*> RemoteView::forgetButtons() const {
    return devices_->findChildren<QPushButton*>(QString(), Qt::FindChildrenRecursively);
}

void RemoteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The addresses follow the network of the moment the window opens, and
    // opening it is what brings back a code that ran out or was used up.
    actions_.readAddresses(state_);
    // The timer was stopped while hidden, so now_ is out of date; it must be renewed before the
    // expiry test and the countdown use it.
    now_ = actions_.now();
    if (state_.enabled() && state_.codeExpires() < now_) actions_.rotateCode();
    timer_->start();
    refresh();
}

void RemoteView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();  // a closed window rotates nothing
}

void RemoteView::tick() {
    now_ = actions_.now();
    // A code that ran out of time is replaced; one ended by a pairing or by
    // too many wrong guesses waits for "Nuevo código" or the next opening,
    // so that guessing can never keep pairing open.
    if (state_.enabled() && state_.codeExpires() < now_ && state_.code() != RemoteState::kNoCode)
        return actions_.rotateCode();  // publishes, which redraws
    // An ordinary tick changes this label alone. The code and the addresses aren't set again, so
    // text the user has selected there stays selected.
    countdown_->setText(qs(RemoteViewText::countdown(state_.codeExpires(), now_)));
}

void RemoteView::recolour() {
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::bg());
    p.setColor(QPalette::WindowText, Theme::text());
    setPalette(p);
    // The buttons' colours are written into their style sheets, which a palette change doesn't
    // alter, so the sheets are built again.
    for (QPushButton* b : {newCode_, recheck_}) b->setStyleSheet(buttonStyle());
    for (QLabel* l : mutedLabels_) tint(l, Theme::muted());
    tint(codeFailed_, Theme::bad());
    // QLabel derives from QFrame, so the search also returns the labels; the shape test keeps the
    // line colour to the dividers.
    for (QFrame* line : findChildren<QFrame*>())
        if (line->frameShape() == QFrame::HLine) tint(line, Theme::line());
}

// Safe to call at any time after construction, since it reads everything from the state and keeps
// no step of its own. The addresses and devices are remade only when needed; the rest is simply
// set again.
void RemoteView::refresh() {
    const bool on = state_.enabled();
    {
        // Without the blocker, copying the state into the box would emit toggled and send the same
        // value back through setEnabled.
        const QSignalBlocker quiet(enabled_);
        enabled_->setChecked(on);
    }
    const std::vector<std::string> urls = state_.urls();
    // Three cases: switched off, both parts are hidden; on without addresses, the starting line
    // shows; on with addresses, the codes and steps show.
    starting_->setVisible(on && urls.empty());
    ready_->setVisible(on && !urls.empty());
    // The QR code carries the first address, the one tinted with the accent colour below.
    if (!urls.empty()) qr_->setText(urls.front());

    if (urls != shownURLs_ || recoloured_) {
        // Made again only when they change, so that a selection survives a new code.
        shownURLs_ = urls;
        // takeAt() hands over the layout item but leaves the label to its parent widget, so both
        // are deleted here; deleting only the item would leave the old line on screen.
        while (QLayoutItem* item = urlsLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (size_t i = 0; i < urls.size(); ++i) {
            QLabel* line = label(qs(urls[i]), Fonts::mono(13), urls_);
            line->setTextFormat(Qt::PlainText);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            tint(line, i == 0 ? Theme::accent() : Theme::muted());
            urlsLayout_->addWidget(line);
            // A child added to a visible parent is otherwise shown on a later turn of the event
            // loop, and the layout leaves hidden widgets out of its size. Showing it now lets the
            // resize at the end of refresh() count it.
            line->show();
        }
    }
    code_->setText(qs(RemoteViewText::groupedCode(state_.code())));
    codeFailed_->setVisible(state_.codeFailed());
    countdown_->setVisible(!state_.codeFailed());
    countdown_->setText(qs(RemoteViewText::countdown(state_.codeExpires(), now_)));

    refreshInternet();
    refreshDevices();
    // The window follows its content.
    updateGeometry();
    // Only a window of its own sets its size; embedded in another widget, the size is up to the
    // layout around it, which updateGeometry() has told.
    if (isWindow()) resize(sizeHint());
}

void RemoteView::refreshInternet() {
    // The whole section goes with the server's switch, while the status row inside also needs
    // outside access to be on.
    internetSection_->setVisible(state_.enabled());
    {
        const QSignalBlocker quiet(internet_);
        internet_->setChecked(state_.internetOn());
    }
    statusRow_->setVisible(state_.internetOn());
    const InternetStatus& status = state_.internetStatus();
    const RemoteViewText::Icon icon = RemoteViewText::statusIcon(status);
    statusIcon_->setPixmap(Symbols::pixmap(icon.symbol, 20, tintColor(icon.tint), devicePixelRatioF()));
    const int port = actions_.tlsPort();
    // The text always gets a usable port number: a tlsPort() of 0 or below is replaced by 47900,
    // while 50000 is passed as it is.
    const RemoteViewText::Status text = RemoteViewText::statusText(status, port > 0 ? port : 47900);
    statusTitle_->setText(qs(text.title));
    // A status without a detail hides the label, so no blank line or spacing is left under the
    // title.
    statusDetail_->setVisible(text.detail.has_value());
    statusDetail_->setText(qs(text.detail.value_or("")));
}

void RemoteView::refreshDevices() {
    // Read afresh, as now_ may be up to a second old while shown and older when a refresh comes
    // while hidden.
    const double now = actions_.now();
    // The captions say how long ago a device was seen: made again each minute at most.
    if (state_.devices() == shownDevices_ && !recoloured_ && now - devicesShownAt_ < 60) return;
    shownDevices_ = state_.devices();
    devicesShownAt_ = now;
    while (QLayoutItem* item = devicesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& devices = state_.devices();
    noDevices_->setVisible(devices.empty());
    devices_->setVisible(!devices.empty());
    for (const RemoteDevice& device : devices) {
        auto* row = new QWidget(devices_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* icon = new QLabel(row);
        icon->setFixedSize(22, 22);
        const std::string symbol = RemoteViewText::deviceSymbol(device.kind);
        // The symbol's name is kept on the label, since the pixmap itself can't tell which one it
        // shows.
        icon->setObjectName(qs(symbol));
        icon->setPixmap(Symbols::pixmap(symbol, 22, Theme::accent(), devicePixelRatioF()));
        rowLayout->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* name = label(qs(device.name), Fonts::text(kCallout), row);
        name->setTextFormat(Qt::PlainText);  // a name the phone sent
        texts->addWidget(name);
        QLabel* caption = label(qs(RemoteViewText::deviceCaption(device, now)), Fonts::text(kCaption), row);
        tint(caption, Theme::muted());
        texts->addWidget(caption);
        rowLayout->addLayout(texts, 1);
        QPushButton* forget = smallButton(loc("Olvidar"), row);
        forget->setStyleSheet(buttonStyle());
        // The id is copied into the handler because device refers to the state's list, which may
        // change before the click. The row isn't removed here; it goes when the state's list
        // changes.
        connect(forget, &QPushButton::clicked, this, [this, id = device.id] { actions_.forget(id); });
        rowLayout->addWidget(forget, 0, Qt::AlignVCenter);
        devicesLayout_->addWidget(row);
        // Shown at once for the same reason as the address lines: the window's new height must
        // include this row.
        row->show();
    }
}

}  // namespace quavel
