#pragma once
// The home page's four library counters (artists, albums, tracks, hours of
// music), each a card that opens its library screen; four a row, or two, or
// one, as the page's width allows. Main thread.

#include <QWidget>

#include <array>
#include <cstdint>

#include "Records/AppNav.h"

namespace quavel {

class HomeStatCard;
struct HomeDigest;

class HomeStatCards : public QWidget {
    Q_OBJECT
public:
    // nav: where the cards ask for their screen.
    HomeStatCards(AppNav& nav, QWidget* parent = nullptr);

    void setDigest(const HomeDigest& digest);
    HomeStatCard* card(int index) const { return cards_[size_t(index)]; }

private:
    std::array<HomeStatCard*, 4> cards_{};
};

// One counter card: symbol, grouped value, upper-case label, and a small
// arrow; a click asks AppNav for its section.
class HomeStatCard : public QWidget {
    Q_OBJECT
public:
    HomeStatCard(const char* symbol, const QString& label, SidebarItem target, AppNav& nav, QWidget* parent);
    void setValue(int64_t value);
    QString valueText() const { return value_; }
    const QString& label() const { return label_; }
    const SidebarItem& target() const { return target_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const char* symbol_;
    QString label_;
    SidebarItem target_;
    AppNav& nav_;
    QString value_ = QStringLiteral("0");
};

}  // namespace quavel
