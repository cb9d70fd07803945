#pragma once
// The network streamer, top unit of the tower: it stands for the player as a
// whole. Its display shows whatever plays (cover, artist, title, album, seek
// bar, times, format line); its keys act on the player whoever owns the
// queue; MENU opens the library window; the BROWSE knob skips one track per
// tenth of its travel.

#include <optional>

#include "Records/EngineTypes.h"
#include "UI/Tower/TowerUnit.h"

namespace quavel {

class StreamerText;
class TowerButton;
class TowerKnob;
class TowerProgress;
class TowerTransportButton;

class StreamerModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 158;

    explicit StreamerModule(TowerRig rig, QGraphicsItem* parent = nullptr);

    // "READY", or codec · bits · kHz (or the DSD name) · BIT-PERFECT.
    static std::string formatLine(const CoreStatus& status, bool bitPerfect);
    // Where the display's lines and seek bar sit in its 420 × 110 glass.
    struct DisplayLayout {
        QRectF artist, title, album, progress, times, format;
    };
    static DisplayLayout displayLayout();
    // −1, 0 or +1: the skip a BROWSE move from `before` to `after` makes.
    static int browseStep(double before, double after);

    // PLAY / PAUSE: pauses what plays, else plays the stream.
    void toggle();
    void refresh() override;

    TowerButton* key(const QString& label) const;
    TowerKnob* browse() const { return browse_; }
    TowerProgress* progress() const { return progress_; }
    QStringList shownLines() const;

protected:
    void followPosition(const CoreStatus& status) override;

private:
    StreamerText* text_ = nullptr;
    TowerProgress* progress_ = nullptr;
    TowerKnob* browse_ = nullptr;
    double browseValue_ = 0.5;
    double shownDuration_ = 0;
    std::vector<TowerButton*> keys_;
};

}  // namespace quavel
