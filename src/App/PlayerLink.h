#pragma once
// The process's Player as the shell reaches it. The player saves its settings
// and hands the engine a new configuration inside its own setters.

#include "App/AppPlayer.h"

namespace quavel {

class PlayerLink final : public AppPlayer {
public:
    explicit PlayerLink(Player& player) : player_(player) {}

    void togglePlay() override;
    void next() override;
    void previous() override;
    void stop() override;
    void shutdown() override;
    bool exclusive() const override;
    void setExclusive(bool on) override;
    bool autoRate() const override;
    void setAutoRate(bool on) override;
    Player* model() override { return &player_; }

private:
    Player& player_;
};

}  // namespace quavel
