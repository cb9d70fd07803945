/*
 * Draws the checker's state as a small dialog and turns its buttons into calls on the checker.
 * UpdateView keeps a fixed header and rebuilds the rows below it when the phase changes; during a
 * download it only moves the bar and the percentage. Buttons change no widgets themselves: they
 * call the checker, whose stateChanged signal leads back to follow(). UpdatePanel wraps the view
 * in a window that hides when the phase returns to Idle. attach() must be called once at the
 * start, so that the checker's panelRequested signal creates or shows the single panel.
 */
#include "Update/UpdatePanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Records/SessionLocale.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"
#include "Update/UpdateChecker.h"

namespace quavel {

namespace {

using Phase = UpdateChecker::Phase;

QLabel* plain(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);  // feed texts are never read as markup
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    // In a dialog, Qt would otherwise let a focused button take over the Enter key. With this off,
    // Enter stays with the button that setDefault() names.
    b->setAutoDefault(false);
    return b;
}

// Empties a layout, nested rows included. takeAt() hands the item over to the caller, so it must
// be deleted here; for a nested row that item is the inner layout itself.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop because the widget may be the very button whose
            // click led here, through closePanel(), stateChanged and rebuild(). Hiding it at once
            // keeps it off the new rows in the meantime.
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            clear(inner);
        }
        delete item;
    }
}

QWidget* busy() {
    auto* bar = new QProgressBar;
    bar->setObjectName("busy");
    // An empty range makes Qt show a moving bar without a value, for work of unknown length.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    bar->setMaximumHeight(6);
    return bar;
}

// A note as the reader should see it: a note written in markup shows its
// text, never its tags, and is never read as markup by the label.
QString noteText(const std::string& note) {
    const QString text = QString::fromStdString(note);
    if (!Qt::mightBeRichText(text)) return text;
    QString plain = QTextDocumentFragment::fromHtml(text).toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);  // an image has no text
    // Joins the lines and runs of spaces left by the markup: "<p>Uno</p><p>Dos</p>" reads "Uno
    // Dos".
    return plain.simplified();
}

}  // namespace

// Builds the parts that stay for the life of the view: icon, title and installed version. Only
// content_ is emptied and filled again by rebuild().
UpdateView::UpdateView(UpdateChecker& checker, QWidget* parent) : QWidget(parent), up_(checker) {
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    // The 20 on each side are the 40 taken from kWidth wherever a row's width is worked out.
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(14);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The layout sizes the view to its hint: the strut keeps every phase at
    // the full width, however short its rows.
    outer->addStrut(kWidth - 40);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(56, 56));
    // These 56 and the header's spacing of 12 make the 68 that the header texts give up from their
    // width.
    icon->setFixedSize(56, 56);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = plain({});
    title_->setObjectName("title");
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    texts->addWidget(title_);
    const RunningSystem& system = up_.runningSystem();
    auto* installed = SettingsForm::note(
        loc("Tienes la %@ (compilación %@).", {system.version, std::to_string(system.build)}));
    installed->setObjectName("installed");
    texts->addWidget(installed);
    header->addLayout(texts, 1);
    outer->addLayout(header);

    content_ = new QVBoxLayout;
    content_->setSpacing(14);
    outer->addLayout(content_);
    // The rows below the header are at most as wide as the margins leave.
    for (QLabel* l : {title_, installed}) l->setMaximumWidth(kWidth - 40 - 68);

    connect(&up_, &UpdateChecker::stateChanged, this, &UpdateView::follow);
    // Draws the state the checker is already in; the signal only reports later changes.
    follow();
}

QString UpdateView::title() const { return title_->text(); }

QString UpdateView::percentText(double fraction) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Rounds down, so 0.999 shows 99 and 100 appears only at the end. The tiny addition makes up
    // for binary fractions: 0.29 * 100 comes out just under 29 and would show 28.
    return QString::number(int(std::floor(f * 100 + 1e-9))) + " %";
}

void UpdateView::follow() {
    const UpdateChecker::State& s = up_.state();
    // Progress reports keep the same phase, so they update the widgets in place and avoid a
    // rebuild for each one. A new offer still gets its own rows, because every check passes
    // through Checking first.
    if (int(s.phase) != shownPhase_) {
        rebuild();
        return;
    }
    if (s.phase == Phase::Downloading && bar_ && percent_) {
        // The bar counts in thousandths, so it moves more finely than the text: 0.255 stands at
        // about 255 while the text says 25 %.
        bar_->setValue(int(std::floor(std::clamp(s.fraction, 0.0, 1.0) * 1000)));
        percent_->setText(percentText(s.fraction));
    }
}

// Replaces the rows below the header with those of the current phase. It records the phase first,
// so that follow() can tell the next change from a mere progress report.
void UpdateView::rebuild() {
    const UpdateChecker::State& s = up_.state();
    shownPhase_ = int(s.phase);
    clear(content_);
    // clear() has just scheduled these widgets for deletion, and follow() tests the pointers
    // before using them. Only the Downloading case sets them again.
    bar_ = nullptr;
    percent_ = nullptr;
    const int inner = kWidth - 40;

    // Puts the leading buttons at the left edge and the trailing ones at the right, with the
    // stretch taking the space between them. The widgets get their parent when the row joins
    // content_.
    auto buttonRow = [this](std::initializer_list<QWidget*> leading, std::initializer_list<QWidget*> trailing) {
        auto* row = new QHBoxLayout;
        for (QWidget* w : leading) row->addWidget(w);
        row->addStretch(1);
        for (QWidget* w : trailing) row->addWidget(w);
        content_->addLayout(row);
    };

    switch (s.phase) {
    // Idle shares the rows of Checking; the panel hides itself in that phase.
    case Phase::Idle:
    case Phase::Checking:
        title_->setText(loc("Buscando actualizaciones…"));
        content_->addWidget(busy());
        break;
    case Phase::UpToDate: {
        title_->setText(loc("Quavel está al día"));
        QPushButton* ok = button(loc("Aceptar"), "ok");
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &up_, &UpdateChecker::closePanel);
        buttonRow({}, {ok});
        break;
    }
    case Phase::Available: {
        // A copy, because s refers to the checker's live state, while the buttons below need this
        // offer when they are clicked. install() compares it with the offer then in force.
        const UpdateInfo info = s.info;
        title_->setText(loc("Hay una versión nueva: %@ (compilación %@)", {info.version, std::to_string(info.build)}));
        // A feed without notes and one with an empty list look the same here: no list at all.
        if (info.notes && !info.notes->empty()) {
            auto* list = new QWidget;
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(6);
            for (const std::string& note : *info.notes) {
                auto* row = new QHBoxLayout;
                row->setSpacing(6);
                auto* bullet = plain("•");
                bullet->setAlignment(Qt::AlignTop);
                row->addWidget(bullet, 0, Qt::AlignTop);
                row->addWidget(plain(noteText(note)), 1);
                rows->addLayout(row);
            }
            // Takes up spare height, so that short notes stay together at the top.
            rows->addStretch(1);
            auto* scroll = new QScrollArea;
            scroll->setObjectName("notes");
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(list);
            scroll->setFixedWidth(inner);
            // At most 180 high; the scroll bar (and the width it takes) only
            // when the notes do not fit.
            const int kMaxHeight = 180;
            int listWidth = inner;
            // The height depends on the width, as the notes wrap. Notes 240 high at full width
            // exceed 180, so the list gives up the scroll bar's width and the area stays at 180;
            // notes 120 high keep the full width and get an area of 120.
            if (list->heightForWidth(listWidth) > kMaxHeight)
                listWidth -= scroll->verticalScrollBar()->sizeHint().width();
            const bool scrolls = listWidth < inner;
            scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            // Fixed to the width used for the measurement, so the notes wrap as they did when the
            // height was chosen.
            list->setFixedWidth(listWidth);
            scroll->setFixedHeight(scrolls ? kMaxHeight : list->heightForWidth(listWidth));
            content_->addWidget(scroll);
        }
        if (info.size > 0) {
            // SI units count in thousands, with one decimal: 48300000 bytes are 48.3 MB, written
            // in the session's locale.
            const QString size = SessionLocale::qt().formattedDataSize(info.size, 1, QLocale::DataSizeSIFormat);
            auto* line = SettingsForm::note(loc(
                "Descarga de %@. Quavel se cerrará, se actualizará y se volverá a abrir con tu cola donde estaba.",
                {size.toStdString()}));
            line->setObjectName("size");
            line->setFixedWidth(inner);
            content_->addWidget(line);
        }
        QPushButton* skip = button(loc("Omitir esta versión"), "skip");
        QPushButton* later = button(loc("Más tarde"), "later");
        QPushButton* install = button(loc("Instalar y reiniciar"), "install");
        install->setDefault(true);
        connect(skip, &QPushButton::clicked, this, [this, info] { up_.skip(info); });
        // Only returns the checker to Idle. Unlike skip, it stores nothing, so the next quiet
        // check may offer this build again.
        connect(later, &QPushButton::clicked, &up_, &UpdateChecker::closePanel);
        connect(install, &QPushButton::clicked, this, [this, info] { up_.install(info); });
        buttonRow({skip}, {later, install});
        break;
    }
    case Phase::Downloading: {
        title_->setText(loc("Descargando…"));
        bar_ = new QProgressBar;
        bar_->setObjectName("progress");
        bar_->setRange(0, 1000);
        bar_->setTextVisible(false);
        // The view may be created during a download, so the bar starts from the current fraction
        // and not from zero.
        bar_->setValue(int(std::floor(std::clamp(s.fraction, 0.0, 1.0) * 1000)));
        content_->addWidget(bar_);
        percent_ = SettingsForm::note(percentText(s.fraction));
        percent_->setObjectName("percent");
        content_->addWidget(percent_);
        break;
    }
    case Phase::Installing: {
        title_->setText(loc("Instalando…"));
        content_->addWidget(busy());
        auto* line = SettingsForm::note(loc("Quavel se cerrará y volverá a abrirse en unos segundos."));
        line->setFixedWidth(inner);
        content_->addWidget(line);
        break;
    }
    case Phase::Failed: {
        // checkFailed separates a search that failed from an update that failed after the user
        // accepted it.
        title_->setText(s.checkFailed ? loc("No se han podido buscar actualizaciones") : loc("No se ha podido actualizar"));
        auto* message = plain(QString::fromStdString(s.message));
        message->setObjectName("message");
        message->setFixedWidth(inner);
        content_->addWidget(message);
        QPushButton* close = button(loc("Cerrar"), "close");
        QPushButton* retry = button(loc("Reintentar"), "retry");
        retry->setDefault(true);
        connect(close, &QPushButton::clicked, &up_, &UpdateChecker::closePanel);
        // Starts a new check even after a failed installation: the Failed state no longer holds
        // the offer, so it has to be fetched and accepted again.
        connect(retry, &QPushButton::clicked, &up_, [this] { up_.checkNow(); });
        buttonRow({}, {close, retry});
        break;
    }
    }
}

namespace {
// Gone with its owner window, if that closes for good: the next request makes another.
QPointer<UpdatePanel> g_panel;
// Stays true once set, unlike g_panel, which goes null when its window is destroyed. A second
// connection would present the panel twice for each request.
bool g_attached = false;
}  // namespace

UpdatePanel::UpdatePanel(UpdateChecker& checker, QWidget* parent) : QDialog(parent) {
    setWindowTitle(loc("Actualización de Quavel"));
    // CustomizeWindowHint drops the default decorations, leaving the title and the close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its size from the view, so it grows and shrinks as the phases change.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new UpdateView(checker, this);
    layout->addWidget(view_);
    // Closing the panel (its own button, the buttons of the rows) only hides it.
    connect(&checker, &UpdateChecker::stateChanged, this, [this, &checker] {
        // Every button that ends in closePanel() closes the window this way, through the change to
        // Idle. The panel object stays for the next request.
        if (checker.state().phase == UpdateChecker::Phase::Idle) hide();
    });
}

void UpdatePanel::present() {
    // Size and place are set only for a hidden panel, so one the user has moved stays where it is
    // and just comes to the front.
    if (!isVisible()) {
        adjustSize();
        WindowFit::open(this, size());
    }
    show();
    raise();
    activateWindow();
}

// Ties the panel to the checker for the rest of the run; later calls do nothing. The owner
// function is asked at each request, so the panel can follow a change of main window, and an empty
// function gives a panel without a parent.
void UpdatePanel::attach(UpdateChecker& checker, std::function<QWidget*()> owner) {
    if (g_attached) return;
    g_attached = true;
    QObject::connect(&checker, &UpdateChecker::panelRequested, &checker, [&checker, owner = std::move(owner)] {
        // Over its window, the window manager keeps the panel in front of it.
        QWidget* over = owner ? owner() : nullptr;
        if (!g_panel) {
            g_panel = new UpdatePanel(checker, over);
        } else if (over && g_panel->parentWidget() != over && !g_panel->isVisible()) {
            // A change of parent hides a window and resets its flags, so it is done only while the
            // panel is hidden, and the flags are passed along.
            g_panel->setParent(over, g_panel->windowFlags());
        }
        g_panel->present();
    });
}

// Null before the first request and after the panel has been destroyed with its owner; a hidden
// panel is still returned.
UpdatePanel* UpdatePanel::shown() { return g_panel.data(); }

}  // namespace quavel
