#pragma once

#include "App/AppPlayer.h"

namespace quavel {

// Until the player exists in this build: every operation does nothing and
// both settings read off.
class UnavailablePlayer final : public AppPlayer {
public:
    void togglePlay() override {}
    void next() override {}
    void previous() override {}
    void stop() override {}
    void shutdown() override {}
    void save() override {}
    void pushConfig() override {}
    bool exclusive() const override { return false; }
    void setExclusive(bool) override {}
    bool autoRate() const override { return false; }
    void setAutoRate(bool) override {}
};

}  // namespace quavel
