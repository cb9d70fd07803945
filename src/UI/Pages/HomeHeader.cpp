#include "UI/Pages/HomeHeader.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "Records/Loc.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

constexpr int kGreetingTop = 12 + 10;

QFont greetingFont() {
    QFont font = Fonts::text(68, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    return font;
}

}  // namespace

HomeHeader::HomeHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    eyebrow_ = new Eyebrow(QString(), this);
    column->addWidget(eyebrow_);
    column->addStretch(1);
}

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
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
        return {};
    // The comment field holds the full name first, then other fields after commas.
    const std::string gecos = found->pw_gecos;
    return gecos.substr(0, gecos.find(','));
}

QString HomeHeader::dateText(const QDate& date) {
    const bool spanish = Loc::language() == "es";
    const QLocale locale(spanish ? QLocale::Spanish : QLocale::English, spanish ? QLocale::Spain : QLocale::UnitedStates);
    return locale.toString(date, spanish ? QStringLiteral("dddd, d 'de' MMMM") : QStringLiteral("dddd, MMMM d"));
}

void HomeHeader::setMoment(const QDateTime& now, const std::string& fullName) {
    eyebrow_->setCaption(PageLook::loc("Inicio · ") + dateText(now.date()));
    const std::string name = firstName(fullName);
    const QString greeting = PageLook::loc(salutation(now.time().hour()));
    salutation_ = name.empty() ? greeting : greeting + QStringLiteral(", ");
    name_ = QString::fromStdString(name);
    updateGeometry();
    update();
}

QString HomeHeader::caption() const { return eyebrow_->text(); }

QSize HomeHeader::sizeHint() const {
    const QFontMetrics fm(greetingFont());
    return QSize(fm.horizontalAdvance(salutation_ + name_), 10 + eyebrow_->sizeHint().height() + 12 + fm.height());
}

void HomeHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = greetingFont();
    const QFontMetricsF fm(font);
    const double baseline = eyebrow_->geometry().bottom() + kGreetingTop - 10 + fm.ascent();
    p.setFont(font);
    p.setPen(HomeStyle::fg());
    p.drawText(QPointF(0, baseline), salutation_);
    if (name_.isEmpty()) return;
    const double x = fm.horizontalAdvance(salutation_);
    QPainterPath path;
    path.addText(x, baseline, font, name_);
    p.fillPath(path, HomeStyle::grad(QRectF(x, 0, fm.horizontalAdvance(name_), height())));
}

}  // namespace quavel
