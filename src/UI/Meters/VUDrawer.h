#pragma once
// The main window's meters drawer: a full-width strip 200 high on a dark
// gradient, whatever the window's appearance, holding the spectrum analyser
// (optional), the left and right VU meters and the cassette deck (optional),
// with the visuals settings button in its top-right corner. It follows
// "vuTheme", "showSpectrum" and "showCassette" at once. Its two models are
// attached only while the drawer is on screen (shown, its window not
// minimised). Main thread.

#include <QPointer>
#include <QWidget>

#include <string>

#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/VUTheme.h"

class QPainter;
class QToolButton;

namespace quavel {

class CassetteDeck;
class FrameClock;
class LevelTap;
class Player;
class Settings;
class SpectrumView;
class VUMeterFace;
class VUMeterModel;
class VisualsModel;

class VUDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 200;

    struct Models {
        Player* player = nullptr;      // null: meters at rest
        Settings* settings = nullptr;  // null: the shared settings
        FrameClock* clock = nullptr;   // null: the shared frame clock
        LevelTap* tap = nullptr;       // null: the shared level tap
    };
    explicit VUDrawer(Models models, QWidget* parent = nullptr);
    ~VUDrawer() override;

    VUTheme theme() const { return theme_; }
    SpectrumView* spectrum() const { return spectrum_; }
    VUMeterFace* face(int channel) const { return faces_[channel]; }
    // Null while the cassette is switched off.
    CassetteDeck* deck() const { return deck_; }
    QToolButton* settingsButton() const { return settingsButton_; }
    VUMeterModel& vu() const { return *vu_; }
    VisualsModel& visuals() const { return *visuals_; }

    QSize sizeHint() const override { return {1200, kHeight}; }

    // The dark gradient and top rule behind the instruments.
    static void paintBackground(QPainter& p, const QRect& rect);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void follow(const std::string& key);
    void layoutRow();

    Models models_;
    Settings& settings_;
    VUMeterModel* vu_;
    VisualsModel* visuals_;
    VUTheme theme_ = VUTheme::green;
    SpectrumView* spectrum_ = nullptr;
    VUMeterFace* faces_[2] = {nullptr, nullptr};
    CassetteDeck* deck_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    MeterLayer background_{MeterLayer::Cover::whole};  // repainted behind every instrument's frame
};

}  // namespace quavel
