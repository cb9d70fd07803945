#pragma once
// The tray's label: a loudspeaker, filled while music plays and drawn in
// outline otherwise. It follows the player's published changes (not the
// per-tick status) and announces a new icon only when the state flips.
// Main thread.

#include <QIcon>
#include <QObject>

#include <string_view>

namespace quavel {

class Player;

class TrayLabel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPixelSize = 22;

    // Without a player nothing ever plays.
    explicit TrayLabel(Player* player, QObject* parent = nullptr);

    bool playing() const { return playing_; }
    std::string_view symbol() const;
    QIcon icon() const;

signals:
    void iconChanged();

private:
    void follow();

    Player* player_;
    bool playing_ = false;
};

}  // namespace quavel
