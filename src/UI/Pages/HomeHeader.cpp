/*
 * Paints a greeting by hand below a small caption widget, with a height that follows the width.
 * setMoment stores the texts and asks the layout to measure again. heightForWidth and paintEvent
 * both go through greetingLines and fittedFont, so the room reserved and the text drawn agree.
 * Whether the name gets its own line is decided with the font at full size; shrinking comes after
 * that.
 */
#include "UI/Pages/HomeHeader.h"

#include <QPainter>
#include <QPainterPath>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "Records/Loc.h"
#include "Records/SessionLocale.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

constexpr int kEyebrowTop = 10;
// The second 10 is taken off again in paintEvent, which leaves the greeting 12 below the caption.
// heightForWidth adds the same 12, so the two must change together.
constexpr int kGreetingTop = 12 + 10;

QFont greetingFont() {
    QFont font = Fonts::text(68, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    return font;
}

}  // namespace

HomeHeader::HomeHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeHeader"));
    // No layout: the header's height follows its width (the greeting may take two lines).
    eyebrow_ = new Eyebrow(QString(), this);
    eyebrow_->move(0, kEyebrowTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HomeHeader::resizeEvent(QResizeEvent*) { eyebrow_->setGeometry(0, kEyebrowTop, width(), eyebrow_->sizeHint().height()); }

// Each bound is the last hour of its span: 5 is still night, 6 to 13 is morning, 14 to 20
// afternoon, and 21 onwards night again.
const char* HomeHeader::salutation(int hour) {
    if (hour <= 5) return "Buenas noches";
    if (hour <= 13) return "Buenos días";
    if (hour <= 20) return "Buenas tardes";
    return "Buenas noches";
}

std::string HomeHeader::firstName(const std::string& fullName) {
    size_t start = fullName.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    const size_t end = fullName.find(' ', start);
    return fullName.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string HomeHeader::fullName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup returns non-zero, but a user without an entry returns zero with a null
    // result, so both are tested. The entry's strings lie inside buffer and have to be copied
    // before it is freed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
        return {};
    // The comment field holds the full name first, then other fields after commas.
    const std::string gecos = found->pw_gecos;
    return gecos.substr(0, gecos.find(','));
}

QString HomeHeader::dateText(const QDate& date) {
    const bool spanish = Loc::language() == "es";
    const QLocale locale = SessionLocale::qt();
    return locale.toString(date, spanish ? QStringLiteral("dddd, d 'de' MMMM") : QStringLiteral("dddd, MMMM d"));
}

void HomeHeader::setMoment(const QDateTime& now, const std::string& fullName) {
    eyebrow_->setCaption(PageLook::loc("Inicio · ") + dateText(now.date()));
    eyebrow_->setGeometry(0, kEyebrowTop, width(), eyebrow_->sizeHint().height());
    const std::string name = firstName(fullName);
    const QString greeting = PageLook::loc(salutation(now.time().hour()));
    salutation_ = name.empty() ? greeting : greeting + QStringLiteral(", ");
    name_ = QString::fromStdString(name);
    // New texts can change the number of lines, so the layout has to ask for the height again; a
    // repaint alone would keep the old one.
    updateGeometry();
    update();
}

QString HomeHeader::caption() const { return eyebrow_->text(); }

QSize HomeHeader::sizeHint() const {
    const QFontMetrics fm(greetingFont());
    const int width = fm.horizontalAdvance(salutation_ + name_);
    return QSize(width, heightForWidth(width));
}

QSize HomeHeader::minimumSizeHint() const { return {0, heightForWidth(0)}; }

int HomeHeader::greetingLines(int width) const {
    const QFontMetrics fm(greetingFont());
    return name_.isEmpty() || fm.horizontalAdvance(salutation_ + name_) <= width ? 1 : 2;
}

// Scales by width / widest, but never below 0.5: a 68 px font whose longest line takes 400 in a
// width of 300 gets 0.75, so 51 px. The sum uses pixelSize, so greetingFont must be set in pixels,
// not points.
QFont HomeHeader::fittedFont(int width) const {
    QFont font = greetingFont();
    const QFontMetricsF fm(font);
    const double widest = greetingLines(width) == 1
                              ? fm.horizontalAdvance(salutation_ + name_)
                              : std::max(fm.horizontalAdvance(salutation_.trimmed()), fm.horizontalAdvance(name_));
    if (widest > width && widest > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * std::max(0.5, width / widest))));
    return font;
}

int HomeHeader::heightForWidth(int width) const {
    const QFontMetrics fm(fittedFont(width));
    return kEyebrowTop + eyebrow_->sizeHint().height() + 12 + greetingLines(width) * fm.height();
}

void HomeHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = fittedFont(width());
    const QFontMetricsF fm(font);
    double baseline = kEyebrowTop + eyebrow_->sizeHint().height() + kGreetingTop - 10 + fm.ascent();
    p.setFont(font);
    p.setPen(HomeStyle::fg());
    const bool twoLines = greetingLines(width()) == 2;
    p.drawText(QPointF(0, baseline), twoLines ? salutation_.trimmed() : salutation_);
    if (name_.isEmpty()) return;
    double x = fm.horizontalAdvance(salutation_);
    if (twoLines) {
        x = 0;
        baseline += fm.height();
    }
    // Drawn as an outline so that the gradient can fill it. The gradient's box spans only the
    // name's width, so the colours run across the name and not the whole header.
    QPainterPath path;
    path.addText(x, baseline, font, name_);
    p.fillPath(path, HomeStyle::grad(QRectF(x, 0, fm.horizontalAdvance(name_), height())));
}

}  // namespace quavel
