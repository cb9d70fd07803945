#pragma once
// The full player's right-hand column: the signal-path card (source file,
// decoding, audio output and output device as four steps, closed by the
// verdict box), the output card that opens the settings, and the up-next
// card below them, which takes the height left in whole rows (one row at
// least); what is left under a row that it cannot show goes to the column's
// margins and the spaces between its cards.
//
// The column works out its texts again from the player when it changes,
// and from a status tick only when the tick changed more than the position
// and the fill; it touches a widget only when its text changed: a steady
// track repaints nothing here. Main thread.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "UI/Inspector/SignalPathModel.h"

class QAbstractButton;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace quavel {

class ArtworkStore;
class Player;
class UpNextCard;

class SignalPathColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 370;

    struct Parts {
        // Opens (or brings forward) a window by its identifier ("settings").
        std::function<void(const std::string& id)> openWindow;
        ArtworkStore* covers = nullptr;  // null: the shared store
    };

    SignalPathColumn(Player& player, Parts parts, QWidget* parent = nullptr);

    // What the column shows now.
    const SignalPathModel::Steps& steps() const { return steps_; }
    Verdict verdict() const { return verdict_; }
    QAbstractButton* outputCard() const { return outputCard_; }
    UpNextCard* upNext() const { return upNext_; }
    // How many times the texts were worked out.
    int rebuilds() const { return rebuilds_; }

    // Shortens the top margin, the space between the cards, the steps'
    // connectors and the cards' padding and gaps while `room` is less than the
    // column needs in full (with two rows up next when two entries wait), so
    // that a short window shows it whole. Worked out again as a card's height
    // changes and as the number of entries up next does. The up-next card is
    // told its room: room that it cannot fill with a whole row is shared among
    // the column's margins and the spaces between its cards.
    void fitHeight(int room);
    bool compact() const { return compact_; }
    // The room that the up-next card leaves, less than a row, shared among the
    // column's margins and the spaces between its cards.
    int sharedRoom() const { return shared_; }

    // The least height for a width: the scroll area that holds the column
    // lets it be no shorter, and the up-next list takes whatever more there is
    // in whole rows.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    // fitHeight for the height of the area that holds the column.
    void refit();
    // Sets the full or the short spacing and padding.
    void setCompact(bool compact);
    // Sets the column's margins and the space between its cards: full or
    // short, each with its share of shared_.
    void setGaps();

    Player& player_;
    Parts parts_;
    SignalPathModel::Steps steps_;
    Verdict verdict_ = Verdict::idle;
    bool shown_ = false;
    bool compact_ = false;
    int shared_ = 0;
    int rebuilds_ = 0;
    SignalPathModel::Key key_;  // what the texts were worked out from

    QVBoxLayout* cardRows_ = nullptr;
    QSpacerItem* headerGap_ = nullptr;
    QSpacerItem* verdictGap_ = nullptr;
    std::vector<QWidget*> stepRows_;
    QWidget* verdictBox_ = nullptr;
    QAbstractButton* outputCard_ = nullptr;
    UpNextCard* upNext_ = nullptr;
};

}  // namespace quavel
