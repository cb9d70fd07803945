#pragma once
// The home page's four library counters (artists, albums, tracks, and the
// music's length: minutes below an hour, else hours), each a card that opens
// its library screen; four a row, or two, or one, as the page's width allows.
// Main thread.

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
    void setLabel(const QString& label);
    QString valueText() const { return value_; }
    const QString& label() const { return label_; }
    // The label as drawn: upper-case, on one line or two, cut with "…" only
    // where two lines cannot hold it.
    QString shownLabel() const;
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
