#pragma once
// The AirPlay output: one instance for the life of the process, reused after
// every stop. Not available in this build yet: it keeps the queue and the
// volume it is given, and a play command starts nothing and reports, through
// its status, that AirPlay is not available.

#include <memory>
#include <vector>

#include "Records/ExternalRenderer.h"

namespace quavel {

class AirPlayRenderer : public ExternalRenderer {
public:
    // The single instance, made on first use.
    static std::shared_ptr<AirPlayRenderer> shared();

    std::string kindName() const override { return "AirPlay"; }
    void setQueue(const std::vector<Track>& queue) override { queue_ = queue; }
    void handle(const CoreCommand& command) override;
    void setVolume(double volume) override { volume_ = volume; }
    CoreStatus status() const override { return status_; }
    void shutdown() override;

private:
    std::vector<Track> queue_;
    double volume_ = 1;
    CoreStatus status_ = idle();

    static CoreStatus idle();
};

}  // namespace quavel
