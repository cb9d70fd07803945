/*
 * Shows where the music comes from and lets the user pair with another computer or go back to
 * local folders. The whole content lives in body_, which rebuild() throws away and makes again
 * through paired() or unpaired() whenever the remote library, the tracks, the theme or the pairing
 * step changes. What must outlive a rebuild is therefore kept in members: pairing_ says which
 * computer's row is open, codeText_ what has been typed, busy_ whether a pairing is running.
 * Searching for computers follows the section's visibility.
 */
#include "UI/Remote/LibrarySourceSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel {
namespace {

constexpr double kCaption = 11;
constexpr double kHeadline = 14;

QString loc(const char* key, const std::vector<std::string>& args = {}) {
    return QString::fromStdString(Loc::translate(key, args));
}

// Text that may come from another computer is never read as markup.
QLabel* text(const QString& s, double size, const QColor& color, QWidget* parent, bool wraps = false,
             QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::text(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(wraps);
    return l;
}

QLabel* computerIcon(const QColor& color, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(Symbols::pixmap("desktopcomputer", 18, color, parent->devicePixelRatioF()));
    return icon;
}

// A small busy indicator.
QProgressBar* spinner(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // A range from 0 to 0 puts the bar in its busy state, moving without a value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 6);
    return bar;
}

// Counts digits and skips anything else, so a code typed in groups still passes: "123 456" and
// "123456" both give 6.
int digitCount(const QString& s) {
    int n = 0;
    for (const QChar c : s) n += c.isDigit() ? 1 : 0;
    return n;
}

}  // namespace

// library may be null; the track count is then taken as 0 and there is no signal to follow.
LibrarySourceSection::LibrarySourceSection(RemoteLibrary& remote, Library* library, OpenRemote openRemote,
                                           QWidget* parent)
    : QWidget(parent), remote_(remote), library_(library), openRemote_(std::move(openRemote)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    connect(&remote_, &RemoteLibrary::changed, this, [this] {
        // Unpaired while shown (after "Usar las carpetas de este ordenador", say): it searches, as it says.
        if (isVisible() && !remote_.isActive()) remote_.startBrowsing();
        rebuild();
    });
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, &LibrarySourceSection::rebuild);
    if (library_) connect(library_, &Library::tracksChanged, this, &LibrarySourceSection::rebuild);
    rebuild();
}

void LibrarySourceSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Searching has a purpose only while nothing is paired. If the pairing ends while the section
    // is visible, the changed handler in the constructor starts the search instead.
    if (!remote_.isActive()) remote_.startBrowsing();
}

void LibrarySourceSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stops whatever the pairing state, so no search is left running behind a hidden section.
    remote_.stopBrowsing();
}

// Matches the label exactly, in the language shown, and gives null when no button has it.
QPushButton* LibrarySourceSection::button(const QString& label) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == label) return b;
    return nullptr;
}

void LibrarySourceSection::rebuild() {
    // A change while the user types keeps the field where it was.
    const bool typing = code_ && code_->hasFocus();
    if (body_) {
        // Deletion waits for the event loop, and until then the old body is still in the layout.
        // Hiding it now keeps it from taking room beside the new one.
        body_->hide();
        body_->deleteLater();  // a button of it may be sending the signal that led here
    }
    // The old field goes away with its body. The pointer stays null unless unpaired() opens a code
    // row, which is how the focus step below knows whether there is a field.
    code_ = nullptr;
    body_ = new QWidget(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(text(loc("Origen de la música"), 13, Theme::text(), body_, false, QFont::DemiBold));
    if (remote_.isActive()) paired(layout);
    else unpaired(layout);
    // The cast relies on the constructor having installed a QVBoxLayout on this widget.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(body_);
    if (isVisible()) body_->show();  // at once, not on the next turn of the event loop
    // The new field took its text from codeText_, so giving it the focus lets the user go on
    // typing after, say, another computer was found.
    if (typing && code_) code_->setFocus();
}

// Called only while the remote library is active, and counts on server() holding a value then;
// calling it unpaired would dereference an empty one.
void LibrarySourceSection::paired(QVBoxLayout* layout) {
    const RemoteLibrary::Server& server = *remote_.server();
    auto* row = new QHBoxLayout;
    row->addWidget(computerIcon(remote_.online() ? Theme::good() : Theme::warn(), body_), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(loc("Biblioteca de «%@»", {server.name}), kHeadline, Theme::text(), body_, false,
                           QFont::DemiBold));
    QString status;
    if (remote_.online()) {
        const qsizetype count = library_ ? qsizetype(library_->tracks().size()) : 0;
        const QLocale locale = SessionLocale::qt();
        // The arguments fill the two places in order: the way of connecting, which may be empty,
        // and the formatted count. Two tracks through the internet give "Conectado por Internet ·
        // 2 pistas"; on the home network it reads "Conectado · 2 pistas".
        status = QString::fromStdString(
            Loc::plural(count, "Conectado%@ · %@ pista", "Conectado%@ · %@ pistas",
                        {remote_.viaInternet() ? Loc::translate(" por Internet") : "", locale.toString(count).toStdString()}));
    } else {
        status = loc("Sin conexión ahora mismo");
    }
    column->addWidget(text(status, kCaption, Theme::muted(), body_));
    row->addLayout(column);
    row->addStretch(1);
    if (remote_.syncing()) row->addWidget(spinner(body_), 0, Qt::AlignVCenter);
    layout->addLayout(row);
    if (remote_.lastError()) layout->addWidget(text(QString::fromStdString(*remote_.lastError()), kCaption, Theme::warn(), body_, true));
    layout->addWidget(text(loc("Las favoritas, las listas y lo que escuchas se guardan en «%@». La música se descarga a "
                              "este ordenador antes de sonar (sin pérdida y sin cortes) y suena por la salida de este "
                              "ordenador.",
                              {server.name}),
                           kCaption, Theme::muted(), body_, true));
    auto* buttons = new QHBoxLayout;
    auto* control = new QPushButton(loc("Controlar «%@»…", {server.name}), body_);
    auto* refresh = new QPushButton(loc("Actualizar"), body_);
    auto* local = new QPushButton(loc("Usar las carpetas de este ordenador"), body_);
    buttons->addWidget(control);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    buttons->addWidget(local);
    layout->addLayout(buttons);
    connect(control, &QPushButton::clicked, this, [this] {
        // Looked up again at the click instead of captured, since the server's details may have
        // changed since the button was made. Without a server or a handler the click does nothing.
        if (!remote_.server() || !openRemote_) return;
        // The internet address is used when there is one, otherwise the server's own base address.
        openRemote_(*remote_.server(), remote_.internetBase().value_or(remote_.server()->base()));
    });
    connect(refresh, &QPushButton::clicked, this, [this] { remote_.refreshNow(true); });
    connect(local, &QPushButton::clicked, this, [this] { remote_.disconnect(); });
}

void LibrarySourceSection::unpaired(QVBoxLayout* layout) {
    layout->addWidget(text(loc("Si tu música está en otro ordenador con Quavel, este ordenador puede usar su biblioteca: "
                              "sus favoritas, listas e historial serán los mismos en los dos. En el otro ordenador, "
                              "activa Quavel ▸ Mando del iPhone… para que aparezca aquí."),
                           kCaption, Theme::muted(), body_, true));
    // The search row shows only while the list is empty; the first computer found takes its place.
    if (remote_.found().empty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(spinner(body_));
        row->addWidget(text(loc("Buscando otros ordenadores con Quavel…"), kCaption, Theme::muted(), body_));
        row->addStretch(1);
        layout->addLayout(row);
    }
    for (const RemoteLibrary::Found& found : remote_.found()) {
        auto* row = new QHBoxLayout;
        row->addWidget(computerIcon(Theme::text(), body_));
        row->addWidget(text(QString::fromStdString(found.id), 13, Theme::text(), body_));
        row->addStretch(1);
        // pairing_ holds a single id, so opening one computer's code field closes that of another.
        if (pairing_ == found.id) {
            code_ = new QLineEdit(codeText_, body_);
            code_->setPlaceholderText(loc("Código"));
            code_->setFixedWidth(90);
            auto* go = new QPushButton(loc("Conectar"), body_);
            auto* cancel = new QPushButton(loc("Cancelar"), body_);
            // Connecting needs six digits and no pairing in progress. The same test runs here and
            // in the handler below, because a rebuild makes a new button that must start in the
            // right state for text already typed.
            go->setEnabled(digitCount(codeText_) == 6 && !busy_);
            // Typing stores the text and updates the button without a rebuild, which would replace
            // the field under the user's cursor.
            connect(code_, &QLineEdit::textChanged, this, [this, go](const QString& typed) {
                codeText_ = typed;
                go->setEnabled(digitCount(typed) == 6 && !busy_);
            });
            // found is captured by value: the click comes long after the loop's reference is gone,
            // and the list of computers may have changed by then.
            connect(go, &QPushButton::clicked, this, [this, found] { connectCode(found); });
            connect(cancel, &QPushButton::clicked, this, [this] {
                pairing_.reset();
                codeText_.clear();
                rebuild();
            });
            row->addWidget(code_);
            row->addWidget(go);
            row->addWidget(cancel);
        } else {
            auto* use = new QPushButton(loc("Usar su biblioteca…"), body_);
            connect(use, &QPushButton::clicked, this, [this, id = found.id] {
                // A code belongs to the computer that shows it, so text typed for another row is
                // dropped.
                pairing_ = id;
                codeText_.clear();
                rebuild();
                // rebuild() restores the focus only when a code field had it before. Here the
                // field has just been opened, so it is given the focus explicitly.
                if (code_) code_->setFocus();
            });
            row->addWidget(use);
        }
        layout->addLayout(row);
    }
    if (pairing_)
        layout->addWidget(text(loc("Escribe el código de 6 cifras que aparece en el otro ordenador, en Quavel ▸ Mando del "
                                  "iPhone…"),
                               kCaption, Theme::muted(), body_, true));
    if (remote_.lastError()) layout->addWidget(text(QString::fromStdString(*remote_.lastError()), kCaption, Theme::warn(), body_, true));
}

// Sets busy_ and rebuilds before pairing starts, so "Conectar" is already disabled while the
// answer is awaited and a second click can't start another pairing.
void LibrarySourceSection::connectCode(const RemoteLibrary::Found& found) {
    busy_ = true;
    rebuild();
    remote_.pair(found, codeText_.toStdString(), [this, alive = QPointer<LibrarySourceSection>(this)] {
        // The answer may arrive after the settings window and this section are gone. The QPointer
        // is then null, and nothing of this may be touched.
        if (!alive) return;
        busy_ = false;
        // Success closes the code row. After a failure pairing_ and codeText_ stay, so the row
        // comes back with the typed code ready to correct.
        if (remote_.isActive()) {
            pairing_.reset();
            codeText_.clear();
        }
        rebuild();
    });
}

}  // namespace quavel
