#pragma once
// The player's latest error in a card floating at the top of the main window:
// a warning symbol, the message (already translated), the detail under it when
// the text has one (what follows its first line: a library's own words,
// smaller and muted) and a close button; the card is as tall as its text
// wrapped at its width. It hides itself 8 s after a text first appears; the same text
// set again does not restart the wait, a new text does, and a wait never
// removes a text other than its own. The wait runs on an injected clock.
// Main thread.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>

class QLabel;
class QToolButton;

namespace quavel {

class Clock;
class Debounce;
class Player;

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr double kShowSeconds = 8.0;
    static constexpr int kMaxWidth = 620;
    static constexpr int kTopGap = 8;

    ErrorBanner(Player& player, const Clock& clock, QWidget* parent = nullptr);
    ~ErrorBanner() override;

    // The text shown, none while hidden.
    const std::optional<std::string>& shownText() const { return shown_; }
    // The message as drawn.
    QString messageText() const;
    // The detail as drawn; empty when the text has none.
    QString detailText() const;
    // Presses the close button.
    void close();
    // Clears the text when its 8 s have passed (for callers driving a manual clock).
    bool hideIfDue();
    // Places the card at the top of `area` (the parent's rectangle), centred.
    void place(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    // The shown text's first line, and the rest as one line.
    std::pair<QString, QString> parts() const;

    Player& player_;
    std::unique_ptr<Debounce> hide_;
    std::optional<std::string> shown_;
    QLabel* message_;
    QLabel* detail_;
    QToolButton* close_;
};

}  // namespace quavel
