/*
 * Lets the user attach an impulse response file to a convolution module and shows its curve and
 * key figures. pick() imports the file into the store and writes its reference and name to the
 * module through the binding; refresh() then shows the module and calls load() when the file
 * differs from the one last loaded. load() reads the details on a pool thread and returns them to
 * the main thread, where showInfo() displays them and infoLoaded() is emitted. A generation
 * counter ties each result to the latest load.
 */
#include "UI/DSP/ConvolutionEditor.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/DSP/IRCurve.h"
#include "UI/DSP/LabeledSlider.h"
#include "UI/DSP/RackLook.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {

QLabel* caption(const QString& text, double size, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Fonts::text(size));
    l->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    return l;
}

// Cancelling the dialog gives an empty path, which becomes no value.
std::optional<std::string> openDialog(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(
        parent, RackLook::loc("Elige el filtro de respuesta al impulso"), QString(),
        RackLook::loc("Audio") +
            QStringLiteral(" (*.wav *.wave *.aif *.aiff *.aifc *.flac *.caf *.w64 *.rf64 *.ogg *.opus *.mp3 *.m4a)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

// store_ is initialised from sources_, so sources_ must be declared before it in the class:
// members are initialised in declaration order, whatever the order written here.
ConvolutionEditor::ConvolutionEditor(Binding<DSPModule> module, Sources sources, QWidget* parent)
    : QWidget(parent),
      module_(std::move(module)),
      sources_(std::move(sources)),
      store_(sources_.store ? *sources_.store : IRStore::shared()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    nameRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(nameRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* symbol = new QLabel(nameRow_);
    symbol->setPixmap(Symbols::pixmap("waveform.path", 16, RackLook::accent(), devicePixelRatioF()));
    name_ = new QLabel(nameRow_);
    name_->setTextFormat(Qt::PlainText);  // a file name from outside
    name_->setFont(Fonts::text(12, QFont::Medium));
    name_->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::text().name()));
    // The label's own text must not set its width, or a long file name would widen the whole
    // editor; it takes the space the row leaves and elideName() cuts the text to fit.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    remove_ = new QToolButton(nameRow_);
    remove_->setAutoRaise(true);
    remove_->setText(RackLook::loc("Quitar"));
    remove_->setFont(Fonts::text(11));
    remove_->setCursor(Qt::PointingHandCursor);
    row->addWidget(symbol);
    row->addWidget(name_, 1);
    row->addWidget(remove_);
    column->addWidget(nameRow_);
    hint_ = caption(RackLook::loc("Carga la respuesta al impulso (WAV, AIFF o FLAC) que te ha generado tu programa de "
                                 "medición de sala. Se aplica solo a este dispositivo."),
                    11, RackLook::muted(), this);
    column->addWidget(hint_);

    choose_ = new QToolButton(this);
    choose_->setAutoRaise(true);
    choose_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    choose_->setIcon(Symbols::icon("square.and.arrow.down", RackLook::accent(), 14));
    choose_->setCursor(Qt::PointingHandCursor);
    column->addWidget(choose_);

    curve_ = new IRCurve(this);
    facts_ = caption(QString(), 10, RackLook::muted(), this);
    note_ = caption(RackLook::loc("Si el filtro realza alguna frecuencia por encima de 0 dB, Quavel lo baja solo para "
                                 "evitar saturación. Si su frecuencia de muestreo no coincide con la de la canción, "
                                 "se convierte al vuelo."),
                    10, RackLook::muted(), this);
    column->addWidget(curve_);
    column->addWidget(facts_);
    column->addWidget(note_);

    trim_ = new LabeledSlider(RackLook::loc("Ajuste de nivel"), -12, 6, QStringLiteral("dB"), "%+.1f", {}, this);
    column->addWidget(trim_);
    errorLabel_ = caption(QString(), 11, RackLook::orange(), this);
    column->addWidget(errorLabel_);

    connect(remove_, &QToolButton::clicked, this, &ConvolutionEditor::removeFile);
    connect(choose_, &QToolButton::clicked, this, &ConvolutionEditor::pick);
    // Changes only the level in a fresh copy of the module. The file stays the same, so nothing is
    // loaded again.
    connect(trim_, &LabeledSlider::moved, this, [this](double v) {
        DSPModule m = module_.get();
        m.irTrimDB = v;
        module_.set(m);
    });
    // info_ is still empty here, so this hides the curve, facts and note until a load delivers
    // something.
    showInfo();
    refresh();
}

void ConvolutionEditor::refresh() {
    const DSPModule m = module_.get();
    nameRow_->setVisible(m.irName.has_value());
    hint_->setVisible(!m.irName.has_value());
    const QString name = QString::fromStdString(m.irName.value_or(""));
    // Tool tips treat text that looks like markup as rich text, so the name is escaped to appear
    // literally.
    name_->setToolTip(name.toHtmlEscaped());
    // The label's text is the shortened form, so the full name is kept apart for elideName() to
    // start from at each new width.
    name_->setProperty("fullName", name);
    elideName();
    choose_->setText(m.irFile ? RackLook::loc("Cambiar filtro…") : RackLook::loc("Elegir filtro…"));
    trim_->setVisible(m.irFile.has_value());
    trim_->setValue(m.irTrimDB.value_or(0));
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    // loadedOnce_ is needed because an empty loadedFor_ can mean either that nothing was loaded
    // yet or that the module had no file. Comparing files keeps other changes, such as the trim,
    // from reading the file again.
    if (!loadedOnce_ || m.irFile != loadedFor_) load();
}

void ConvolutionEditor::elideName() {
    const QString name = name_->property("fullName").toString();
    // Cuts in the middle, so the start of the name and its extension stay readable. The floor of
    // 40 keeps some text while the label is still very narrow.
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(name_->width(), 40)));
}

void ConvolutionEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideName();
}

void ConvolutionEditor::load() {
    loadedOnce_ = true;
    loadedFor_ = module_.get().irFile;
    // Raised even when there is no file, so that a result still on its way for a removed file is
    // out of date too. If load 3 is running and another file starts load 4, result 3 no longer
    // matches and is dropped.
    const uint64_t generation = ++generation_;
    if (!loadedFor_) {
        info_.reset();
        showInfo();
        return;
    }
    // The worker only carries this pointer along; it is tested on the main thread, after the
    // details have been read.
    QPointer<ConvolutionEditor> self(this);
    IRStore* store = &store_;
    QThreadPool::globalInstance()->start([self, store, file = *loadedFor_, generation] {
        std::optional<IRInfo> result;
        try {
            result = store->info(file);
        } catch (const std::exception&) {
            // An unreadable or missing stored file shows no curve and no message.
        }
        // Queued on the application object, which does not depend on this editor still existing
        // when the worker finishes. After a failed read the result is empty, and infoLoaded() is
        // still emitted for the current load.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, result = std::move(result)]() mutable {
                if (!self || generation != self->generation_) return;  // a newer file was chosen meanwhile
                self->info_ = std::move(result);
                self->showInfo();
                emit self->infoLoaded();
            },
            Qt::QueuedConnection);
    });
}

void ConvolutionEditor::showInfo() {
    curve_->setVisible(info_.has_value());
    facts_->setVisible(info_.has_value());
    note_->setVisible(info_.has_value());
    // The old curve and facts may keep their contents, as they are hidden by now.
    if (!info_) return;
    curve_->setCurve(info_->curveDB);
    facts_->setText(factsText(*info_));
}

QString ConvolutionEditor::factsText(const IRInfo& info) {
    const std::string format = Loc::translate("%.2f s · %.1f kHz · %@ · pico %.1f dB · máx. realce %+.1f dB");
    // The channel word takes the place of %@ before the numbers are filled in.
    const std::string word = info.channels == 1 ? "mono" : Loc::translate("estéreo");
    std::string text = FormatText::numbers(format, {info.duration, info.sampleRate / 1000, info.peakDB, info.maxGainDB});
    // A translation without the marker simply leaves the channel word out.
    if (const size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, word);
    // The line wraps between facts, never inside one: a number stays with its unit.
    QStringList facts = QString::fromStdString(text).split(QStringLiteral(" \u00B7 "));
    // Ordinary spaces inside a fact become non-breaking ones; the separators joined back in keep
    // ordinary spaces, so only they offer a place to wrap.
    for (QString& fact : facts) fact.replace(QChar(' '), QChar(0x00A0));
    return facts.join(QStringLiteral(" \u00B7 "));
}

void ConvolutionEditor::pick() {
    const auto path = sources_.chooseFile ? sources_.chooseFile(this) : openDialog(this);
    // A cancelled choice leaves the module and any earlier message untouched.
    if (!path || path->empty()) return;
    try {
        // Throws before the module is written if the file cannot be imported, so the previous
        // filter stays in place and only the message changes.
        const IRStore::Imported imported = store_.importFile(*path);
        DSPModule m = module_.get();
        m.irFile = imported.file;
        module_.set(m);
        // Read again so that the second write builds on what the first one left in the module,
        // rather than on the older copy.
        m = module_.get();
        m.irName = imported.name;
        module_.set(m);
        error_.reset();
    } catch (const std::exception& e) {
        error_ = RackLook::loc("No se pudo leer el archivo: %@", {e.what()});
    }
    // Needed after both outcomes: it shows or hides the error, and after a successful import it
    // starts the load when the file has changed.
    refresh();
}

// Clears the file and then the name, in two writes like pick(). The trim is not touched, so a
// filter chosen later starts with the same level.
void ConvolutionEditor::removeFile() {
    DSPModule m = module_.get();
    m.irFile.reset();
    module_.set(m);
    m = module_.get();
    m.irName.reset();
    module_.set(m);
    // Hides the curve at once; refresh() then finds no file, and its load() makes results still
    // under way out of date.
    info_.reset();
    showInfo();
    refresh();
}

}  // namespace quavel
