#pragma once
// The "Reproducción" pane: the radio at the end of the queue, remembering the
// queue, the local copy cache for network files (with its size, listed off
// the main thread, and a button to empty it), crossfade and ReplayGain.
// Player settings go through the player's setters; the queue switch saves or
// clears the stored queue at once. Main thread.

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace quavel {

class BoundToggle;
class LocalCache;
class Player;
class QueueStore;
class Radio;
class Settings;

class PlaybackPane : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        Player& player;
        Radio& radio;
        QueueStore& queueStore;
        LocalCache& cache;
        Settings& settings;
    };
    explicit PlaybackPane(Parts parts, QWidget* parent = nullptr);

    // "Off" at 0, else "2.5 s" (always a decimal point).
    static QString crossfadeText(double seconds);
    // Always signed, one decimal, with the minus sign U+2212: "+0.0 dB", "−6.5 dB".
    static QString preampText(double db);
    // The cache figure in the note, in the interface language ("1,2 GB" in Spanish).
    static QString bytesText(int64_t bytes);

    // Lists the cache folder off the main thread and shows the total when done.
    void refreshCacheSize();
    int64_t cacheUsed() const { return cacheUsed_; }

    QCheckBox* radio() const { return radioToggle_; }
    BoundToggle* rememberQueue() const { return rememberQueue_; }
    QComboBox* cacheMode() const { return cacheMode_; }
    QLabel* cacheNote() const { return cacheNote_; }
    QPushButton* clearCache() const { return clearCache_; }
    QSlider* crossfade() const { return crossfade_; }
    QLabel* crossfadeValue() const { return crossfadeValue_; }
    QCheckBox* skipSameAlbum() const { return skipSameAlbum_; }
    QComboBox* replayGain() const { return replayGain_; }
    QWidget* preampRow() const { return preampRow_; }
    QSlider* preamp() const { return preamp_; }
    QLabel* preampValue() const { return preampValue_; }

signals:
    // The cache total shown was read again.
    void cacheSizeShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void showCacheUsed(int64_t bytes);

    Parts parts_;
    int64_t cacheUsed_ = 0;
    QCheckBox* radioToggle_;
    BoundToggle* rememberQueue_;
    QComboBox* cacheMode_;
    QLabel* cacheNote_;
    QPushButton* clearCache_;
    QSlider* crossfade_;
    QLabel* crossfadeValue_;
    QCheckBox* skipSameAlbum_;
    QComboBox* replayGain_;
    QWidget* preampRow_;
    QSlider* preamp_;
    QLabel* preampValue_;
};

}  // namespace quavel
