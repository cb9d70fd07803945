/*
 * Shows a strip whose whole state is derived from the library on each change signal: scanning
 * drives the spinner and the button, and the set of unavailable folders drives the title and
 * whether the strip is visible. Nothing is cached here apart from what the widgets hold. Pressing
 * the button passes the request to the library, and the result returns through the same signal.
 */
#include "UI/Shell/FoldersBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/ShellLibrary.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

FoldersBanner::FoldersBanner(ShellLibrary& library, QWidget* parent)
    : QWidget(parent),
      library_(library),
      title_(new QLabel(this)),
      spinner_(new QProgressBar(this)),
      reconnect_(new QPushButton(loc("Reconectar"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::pixmap("externaldrive.badge.xmark", 20, Theme::warn(), devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_->setFont(Fonts::text(13, QFont::DemiBold));
    // Folder names come from the disk, so they must not be interpreted as markup.
    title_->setTextFormat(Qt::PlainText);
    // A long folder name wraps rather than running past a narrow window.
    title_->setWordWrap(true);
    column->addWidget(title_);
    auto* detail = new QLabel(loc("El disco o la carpeta compartida no está conectado. Tu biblioteca se conserva; al "
                                  "reconectar, Quavel la pone al día."),
                              this);
    detail->setFont(Fonts::text(11));
    detail->setWordWrap(true);
    detail->setForegroundRole(QPalette::PlaceholderText);  // muted
    column->addWidget(detail);
    row->addLayout(column, 1);
    row->addSpacing(8);

    // An indeterminate bar stands in for the small spinner.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(40, 6);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    connect(reconnect_, &QPushButton::clicked, this, &FoldersBanner::reconnect);
    row->addWidget(reconnect_, 0, Qt::AlignVCenter);

    connect(&library_, &ShellLibrary::changed, this, &FoldersBanner::follow);
    // Sets the first state by hand, since folders may already be offline before any signal
    // arrives.
    follow();
}

QString FoldersBanner::title() const { return title_->text(); }
// Tells whether the spinner is meant to show, even if the strip or its window is hidden.
bool FoldersBanner::spinning() const { return !spinner_->isHidden(); }
bool FoldersBanner::reconnectEnabled() const { return reconnect_->isEnabled(); }

// Repeats the scanning check because this method can be called directly, without going through the
// disabled button.
void FoldersBanner::reconnect() {
    if (!library_.isScanning()) library_.reconnect();
}

void FoldersBanner::follow() {
    const bool scanning = library_.isScanning();
    spinner_->setVisible(scanning);
    reconnect_->setEnabled(!scanning);
    // Visibility follows the folders alone: a scan with every folder available updates the spinner
    // but leaves the strip hidden.
    const auto folders = library_.unavailableFolders();
    setVisible(!folders.empty());
    // The title keeps its last text while hidden, so title() does not tell whether the strip is
    // shown.
    if (folders.empty()) return;
    if (folders.size() == 1) {
        // A path ending in "/" still names its last folder.
        std::filesystem::path path(*folders.begin());
        // For "/media/nas/Music/" filename() is empty, while parent_path() is "/media/nas/Music"
        // and yields "Music"; without the slash the first call is enough.
        std::string name = path.filename().string();
        if (name.empty()) name = path.parent_path().filename().string();
        title_->setText(loc("La carpeta «%@» no está disponible", {name}));
    } else {
        title_->setText(loc("%@ carpetas no están disponibles", {std::to_string(folders.size())}));
    }
}

void FoldersBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::panel());
    p.setPen(Theme::line());
    // rect() includes its bottom row, so the separator is drawn inside the strip.
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

}  // namespace quavel
