/*
 * Builds a fixed page of cards inside a scroll area. The constructor sets the colours and
 * scrolling, then stacks what the helper functions return in one centred column: header, sections,
 * pillars, roadmap and footer. The helpers create widgets without a parent, and the layout that
 * takes each one in gives it its owner. Nothing is updated later; the version text is the one part
 * that comes from the caller.
 */
#include "UI/About/AboutCreatorView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <initializer_list>

#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Shell/ShellText.h"

namespace quavel {
namespace {

const char* const kMakerName = "Lucía Ferrer";
const char* const kInitials = "LF";
// The name is the text shown in the footer, the address is where the link leads; the two must be
// changed together.
const char* const kSiteName = "quavel.app";
const char* const kSiteAddress = "https://quavel.app";

// A rounded card of the page: fill, then a hairline inside its edge.
class Card : public QWidget {
public:
    // The padding becomes the layout's margins on all four sides. The layout is created with the
    // card as its parent, so the card owns it and the pointer stays valid as long as the card
    // does.
    Card(int radius, int padding) : radius_(radius) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(padding, padding, padding, padding);
    }
    QVBoxLayout* column() { return layout_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A one-pixel pen is centred on its path, so the path is moved in by half a pixel: on a
        // card 100 wide it runs from 0.5 to 99.5, and the line fills the outermost pixels without
        // being cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        // The fill comes first; painted after the line, it would cover the inner half of it.
        p.fillPath(path, HomeStyle::card());
        p.setPen(QPen(HomeStyle::line(), 1));
        p.drawPath(path);
    }

private:
    int radius_;
    QVBoxLayout* layout_;
};

// A circle filled with the amber → magenta gradient, with optional centred text.
class GradientDot : public QWidget {
public:
    // The fixed size keeps a layout from stretching the circle into an ellipse.
    GradientDot(int diameter, QString text = {}) : text_(std::move(text)) { setFixedSize(diameter, diameter); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The gradient is laid over the widget's own rectangle, so a small dot shows the full
        // range of colours just as the large circle does.
        p.setBrush(HomeStyle::grad(QRectF(rect())));
        p.drawEllipse(rect());
        // The bullet dots pass no text and end here. The font below has a fixed size that does not
        // follow the diameter, so it suits the large circle of the header.
        if (text_.isEmpty()) return;
        // The pen was turned off to draw the circle without an outline; text is drawn with the
        // pen, so it needs one again.
        p.setPen(HomeStyle::bg());
        p.setFont(Fonts::text(30, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// Makes a label that shows its string literally: with the default automatic format, a translation
// that looks like markup would be rendered as such. Wrapping is on unless the caller turns it off,
// so long texts grow in height instead of widening the column.
QLabel* text(const QString& s, double size, QFont::Weight weight, const QColor& colour, bool wrap = true) {
    auto* label = new QLabel(s);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::text(size, weight));
    label->setWordWrap(wrap);
    // The palette is copied, changed in one role and set back, so the label's other colours stay
    // as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QColor paragraphColour() {
    QColor c = HomeStyle::fg();
    // Slight transparency lets the card show through, which makes running text a little softer
    // than the titles in the full colour.
    c.setAlphaF(0.86f);
    return c;
}

// A paragraph with the page's extra line spacing.
QLabel* paragraph(const QString& s) {
    // The label starts empty because text() makes it plain; the format is switched before the
    // markup goes in.
    QLabel* label = text(QString(), 14, QFont::Normal, paragraphColour());
    label->setTextFormat(Qt::RichText);
    // Line height can be set only through rich text, so the string must be escaped: "a < b"
    // becomes "a &lt; b" and is still shown as written.
    label->setText(QStringLiteral("<div style=\"line-height:135%\">%1</div>").arg(s.toHtmlEscaped()));
    return label;
}

// Builds one card from top to bottom: eyebrow, title, then the paragraphs in the order given. The
// list may have any length, and an empty one leaves just the two headings.
QWidget* section(const QString& eyebrow, const QString& title, std::initializer_list<QString> paragraphs) {
    auto* card = new Card(16, 22);
    QVBoxLayout* col = card->column();
    col->setSpacing(10);
    col->addWidget(new Eyebrow(eyebrow));
    col->addWidget(text(title, 21, QFont::DemiBold, HomeStyle::fg()));
    for (const QString& p : paragraphs) col->addWidget(paragraph(p));
    return card;
}

QWidget* pillar(const char* symbol, const QString& title, const QString& body) {
    auto* card = new Card(14, 16);
    QVBoxLayout* col = card->column();
    col->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(symbol, 22, HomeStyle::amber(), 2.0));
    col->addWidget(icon);
    col->addWidget(text(title, 13, QFont::DemiBold, HomeStyle::fg()));
    col->addWidget(text(body, 12, QFont::Normal, HomeStyle::muted()));
    // The cards of a row share the height of the tallest one. This stretch takes up the spare
    // height at the bottom, so icon and texts stay together at the top.
    col->addStretch(1);
    return card;
}

// Builds one roadmap entry: a dot on the left, title and body on the right. The dot has a column
// of its own so that it can be placed apart from the height of the texts.
QWidget* item(const QString& title, const QString& body) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* dotColumn = new QVBoxLayout;
    // The top margin lowers the dot from the edge of the row towards the middle of the title's
    // first line.
    dotColumn->setContentsMargins(0, 6, 0, 0);
    dotColumn->addWidget(new GradientDot(8));
    // Without this stretch the dot would drift to the middle of an entry whose body wraps over
    // several lines.
    dotColumn->addStretch(1);
    line->addLayout(dotColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 14, QFont::DemiBold, HomeStyle::fg()));
    texts->addWidget(text(body, 13, QFont::Normal, HomeStyle::muted()));
    // The stretch factor gives the texts all the width that the dot leaves.
    line->addLayout(texts, 1);
    return row;
}

QWidget* header() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(20);
    line->addWidget(new GradientDot(84, QString::fromUtf8(kInitials)), 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    col->addWidget(new Eyebrow(loc("Acerca del creador")));
    // The source string holds an accented letter, which is two bytes in UTF-8; fromUtf8 joins them
    // into one character.
    col->addWidget(text(QString::fromUtf8(kMakerName), 30, QFont::Bold, HomeStyle::fg()));
    col->addWidget(text(loc("Creadora de Quavel y de Taller Sonoro, un laboratorio de audio hecho en casa."), 14,
                        QFont::Normal, HomeStyle::muted()));
    line->addLayout(col, 1);
    return row;
}

QWidget* pillars() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // Each pillar has the same stretch factor, so the three cards share the row's width evenly
    // however long their texts are.
    line->addWidget(pillar("waveform", loc("Calidad sin concesiones"),
                           loc("El audio llega intacto: sin conversiones ocultas.")), 1);
    line->addWidget(pillar("square.stack", loc("Tu biblioteca, primero"),
                           loc("Tu música, tus carpetas, tus etiquetas. Nada en la nube.")), 1);
    line->addWidget(pillar("apple.logo", loc("Hecha para tu equipo"),
                           loc("Nativa, ligera y pensada para Linux.")), 1);
    return row;
}

QWidget* future() {
    auto* card = new Card(16, 22);
    QVBoxLayout* col = card->column();
    col->setSpacing(14);
    col->addWidget(new Eyebrow(loc("EL FUTURO")));
    col->addWidget(text(loc("Lo que viene"), 21, QFont::DemiBold, HomeStyle::fg()));
    col->addWidget(paragraph(loc("Quavel tiene por delante un recorrido enorme. La base ya está sólida y lo mejor está "
                                 "por llegar:")));
    // The entries have a layout of their own because they stand closer together, 11 pixels, than
    // the 14 between the card's other parts.
    auto* items = new QVBoxLayout;
    items->setSpacing(11);
    items->addWidget(item(loc("Habitaciones y grupos"),
                          loc("Música en varias habitaciones a la vez, perfectamente sincronizada, mezclando tus "
                              "altavoces y los de la red.")));
    items->addWidget(item(loc("Apps para teléfono y tableta"),
                          loc("Tu biblioteca completa en el bolsillo, conectada a tu equipo.")));
    items->addWidget(item(loc("Quavel fuera de casa"),
                          loc("Escucha tu colección desde cualquier lugar, con la misma calidad.")));
    items->addWidget(item(loc("Corrección de sala y convolución"),
                          loc("Ajusta el sonido a tu espacio y a tus altavoces con filtros de precisión.")));
    items->addWidget(item(loc("Más música, más contexto"),
                          loc("Créditos, reseñas, letras y descubrimiento cada vez más ricos alrededor de cada "
                              "disco.")));
    items->addWidget(item(loc("Servicios de streaming"),
                          loc("Integración con los catálogos de alta resolución, al lado de tu propia "
                              "biblioteca.")));
    col->addLayout(items);
    return card;
}

// Puts the version at the left edge and the link at the right, pushed apart by the stretch between
// them. Both labels carry an object name, by which findChild can reach them from outside.
QWidget* footer(const QString& version) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* shown = new QLabel(version);
    shown->setObjectName(QStringLiteral("version"));
    // The version comes from the caller, so it is shown as plain text and not searched for markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(Fonts::mono(11, QFont::DemiBold));
    QPalette pal = shown->palette();
    pal.setColor(QPalette::WindowText, HomeStyle::muted());
    shown->setPalette(pal);
    line->addWidget(shown);
    line->addStretch(1);
    // The three values are filled in by a single arg call, so a "%" inside one of them is not
    // taken for a placeholder. name() gives the colour as "#rrggbb", a form the style attribute
    // understands.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                                .arg(QString::fromUtf8(kSiteAddress), HomeStyle::amber().name(),
                                     QString::fromUtf8(kSiteName)));
    link->setObjectName(QStringLiteral("site"));
    link->setFont(Fonts::mono(11, QFont::DemiBold));
    link->setTextFormat(Qt::RichText);
    // The label opens the address itself in the user's browser; linkActivated is not emitted then,
    // so a slot connected to it would not run.
    link->setOpenExternalLinks(true);
    // Lets the link be reached with the keyboard as well as the mouse, and the text be selected.
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    line->addWidget(link);
    return row;
}

}  // namespace

// Fills the placeholders in order: "1.2" and "34" give "Quavel 1.2 · build 34" when the text is
// not translated. An empty value leaves its place blank and the words around it stay.
QString AboutCreatorView::versionText(const QString& version, const QString& build) {
    return loc("Quavel %@ · build %@", {version.toStdString(), build.toStdString()});
}

// column_ starts without a parent. It passes to content when the layout below takes it, and
// content passes to the scroll area in setWidget, so the whole page is destroyed with the view.
AboutCreatorView::AboutCreatorView(QString version, QString build, QWidget* parent)
    : QScrollArea(parent), column_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the labels wrap again on a resize; this is
    // what makes it possible to do without a horizontal bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, wrap the texts anew and so alter
    // the very height that decides whether it is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    WindowFit::setMinimum(this, {kMinWidth, kMinHeight});
    QPalette page = palette();
    // Window and Base are both set to the page's colour, since widgets may paint their background
    // from either role.
    page.setColor(QPalette::Window, HomeStyle::bg());
    page.setColor(QPalette::Base, HomeStyle::bg());
    page.setColor(QPalette::WindowText, HomeStyle::fg());
    page.setColor(QPalette::Text, HomeStyle::fg());
    setPalette(page);
    setAutoFillBackground(true);

    auto* content = new QWidget;
    content->setPalette(page);
    content->setAutoFillBackground(true);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    column_->setMaximumWidth(kColumnWidth);
    // The factors 1, 100 and 1 give the column nearly all the width until it reaches its maximum;
    // the rest is then split between the sides. With 1000 pixels the column takes 760 and each
    // side gets 120.
    centre->addWidget(column_, 100);
    centre->addStretch(1);

    auto* col = new QVBoxLayout(column_);
    // The margins lie inside the column's maximum width, so the cards are at most 760 - 72 = 688
    // pixels wide.
    col->setContentsMargins(36, 36, 36, 36);
    col->setSpacing(26);
    col->addWidget(header());
    col->addWidget(section(loc("EL CREADOR"), loc("¡Hola! Soy Lucía"),
                           {loc("Trabajo entre el software y el sonido: me gustan los ordenadores que no estorban y la "
                                "música bien grabada. Con Taller Sonoro construyo y pruebo aparatos de audio; Quavel es "
                                "la unión de las dos cosas."),
                            loc("Quavel es un proyecto personal, hecho con cuidado, con calma y con muchas horas de "
                                "escucha y de pruebas.")}));
    col->addWidget(section(loc("EL MOTIVO"), loc("Por qué existe Quavel"),
                           {loc("Quería un reproductor entre mi colección y un buen equipo que respetara la biblioteca "
                                "y el sonido grabado, que se viera bien, que fuera rápido en un ordenador actual y que no "
                                "pidiera suscripciones ni servidores ajenos."),
                            loc("Como no lo encontré, lo hice.")}));
    col->addWidget(pillars());
    col->addWidget(section(
        loc("PARA QUIÉN ES"), loc("Pensada para quien escucha de verdad"),
        {loc("Para quien tiene una biblioteca de música propia y le importa: coleccionistas, melómanos, audiófilos y "
             "cualquiera que note la diferencia entre oír música y escucharla."),
         loc("No hace falta un equipo carísimo. Quavel funciona con los altavoces del ordenador, con unos auriculares, "
             "con un DAC USB o con los equipos de tu red, y se adapta a lo que tengas en casa.")}));
    col->addWidget(future());
    col->addWidget(section(
        loc("GRACIAS"), loc("Esto no ha hecho más que empezar"),
        {loc("Quavel se prueba y se mejora con la ayuda de amigos y oyentes. Si la usas, tus ideas y tus errores "
             "encontrados son lo que la hace crecer. Cada versión llega con mejoras que vienen de escuchar a quien la "
             "usa."),
         loc("Gracias por darle una oportunidad.")}));
    col->addWidget(footer(versionText(version, build)));
    // Comes last, because a scroll area needs the widget's layout to be in place when the widget
    // is handed over.
    setWidget(content);
}

}  // namespace quavel
