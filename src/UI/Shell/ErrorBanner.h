#pragma once
// What the player tells the listener (an output waited for, an error) in a
// card floating at the top of the main window: a warning symbol, the message
// (already translated), the detail under it when the text has one (what
// follows its first line: a library's own words, smaller and muted) and, for
// an error, a close button that dismisses it; the card is as tall as its text
// wrapped at its width. It shows what is told for as long as the player tells
// it: its end is the player's, whatever window is open. Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <utility>

class QLabel;
class QToolButton;

namespace quavel {

class Player;

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr int kTopGap = 8;

    explicit ErrorBanner(Player& player, QWidget* parent = nullptr);
    ~ErrorBanner() override;

    // The text shown, none while hidden.
    const std::optional<std::string>& shownText() const { return shown_; }
    // The message as drawn.
    QString messageText() const;
    // The detail as drawn; empty when the text has none.
    QString detailText() const;
    // Presses the close button (shown for an error, not for a wait).
    void close();
    // Places the card at the top of `area` (the parent's rectangle), centred.
    void place(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    // The shown text's first line, and the rest as one line.
    std::pair<QString, QString> parts() const;

    Player& player_;
    std::optional<std::string> shown_;
    QLabel* message_;
    QLabel* detail_;
    QToolButton* close_;
};

}  // namespace quavel
