#pragma once
// The hi-fi tower's state: power, input selector, the inserted disc and tape,
// which of them owns the player's queue, the equaliser's display switches and
// memories, and the short flashes the unit displays show. Seven fields live in
// the settings under "tower." keys: read once here, written on every change.
// Main thread only.

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Player/Tower/TowerDeck.h"
#include "Player/Tower/TowerTimers.h"
#include "Player/Tower/TowerTypes.h"
#include "Records/Uuid.h"

namespace quavel {

class Settings;

class TowerModel : public QObject {
    Q_OBJECT
public:
    // Left and right gains of one equaliser memory: two lists of kMemoryBands
    // gains within ±kMemoryMaxDB (a stored one that is not is ignored).
    using Memory = std::vector<std::vector<double>>;
    static constexpr size_t kMemoryBands = 10;
    static constexpr double kMemoryMaxDB = 12;
    static constexpr double kRecordFlashSeconds = 0.5;
    static constexpr double kTextFlashSeconds = 1.2;

    TowerModel(Settings& settings, std::shared_ptr<TowerTimers> timers, QObject* parent = nullptr);
    ~TowerModel() override;

    bool powerOn() const { return powerOn_; }
    TowerInput input() const { return input_; }
    const std::optional<std::string>& cdAlbumID() const { return cdAlbumID_; }
    const std::optional<Uuid>& tapeListID() const { return tapeListID_; }
    bool cdPickerOpen() const { return cdPickerOpen_; }
    bool tapePickerOpen() const { return tapePickerOpen_; }
    TowerEQDisplay eqDisplay() const { return eqDisplay_; }
    bool peaksOn() const { return peaksOn_; }
    bool linkChannels() const { return linkChannels_; }
    int memorySlot() const { return memorySlot_; }
    bool dolby() const { return dolby_; }
    int tapeType() const { return tapeType_; }
    bool recFlash() const { return recFlash_; }
    const std::optional<std::string>& memoryFlash() const { return memoryFlash_; }
    TowerOwner ownerNow() const { return ownerNow_; }
    const std::array<std::optional<Memory>, 3>& memories() const { return memories_; }

    // Two-way bindings of the unit views; the persisted ones are written even when unchanged.
    void setPowerOn(bool on);
    void setInput(TowerInput input);
    void setPeaksOn(bool on);
    void setLinkChannels(bool on);
    void setCdPickerOpen(bool open);
    void setTapePickerOpen(bool open);
    void setEqDisplay(TowerEQDisplay display);
    void setDolby(bool on);
    void setTapeType(int type);

    // The disc's tracks by disc, track number and title (stable); empty without a disc.
    std::vector<Track> discTracks(const TowerDeck& deck) const;
    // The tape's tracks in playlist order; empty without a tape.
    std::vector<Track> tapeTracks(const TowerDeck& deck) const;
    // The source whose tracks are exactly the queue, in order (the disc first).
    TowerOwner owner(const TowerDeck& deck) const;
    void refreshOwner(const TowerDeck& deck);
    // While playing, moves the selector to the source that plays.
    void syncInput(const TowerDeck& deck);

    // The input selector: sets the input and pauses music that does not match it.
    void selectInput(int index, TowerDeck& deck);
    void togglePower(TowerDeck& deck);
    void playDisc(TowerDeck& deck);
    void playTape(TowerDeck& deck);
    void playStream(TowerDeck& deck);
    void insertDisc(const std::string& albumID, TowerDeck& deck);
    void insertTape(const Uuid& playlistID, TowerDeck& deck);
    void flashRecord();

    // Equaliser tone operations: PRESET arrows, MEM tapped, MEM held, FLAT.
    void stepPreset(int step, TowerDeck& deck);
    void recallNextMemory(TowerDeck& deck);
    void storeMemory(TowerDeck& deck);
    void flat(TowerDeck& deck);

signals:
    void changed();

private:
    void flash(const std::string& text);
    // Plays a source's tracks, resumes it when it owns the paused queue, or opens its chooser.
    void playSource(const std::vector<Track>& tracks, TowerOwner source, TowerDeck& deck,
                    void (TowerModel::*openChooser)(bool));
    bool ownsQueue(const std::vector<Track>& tracks, const std::vector<Track>& queue) const;
    void persistMemories();

    Settings& settings_;
    std::shared_ptr<TowerTimers> timers_;
    // Pending timers hold this weakly: a timer that fires after the model is gone does nothing.
    std::shared_ptr<TowerModel*> self_;

    bool powerOn_ = true;
    TowerInput input_ = TowerInput::network;
    std::optional<std::string> cdAlbumID_;
    std::optional<Uuid> tapeListID_;
    bool cdPickerOpen_ = false;
    bool tapePickerOpen_ = false;
    TowerEQDisplay eqDisplay_ = TowerEQDisplay::spectrum;
    bool peaksOn_ = true;
    bool linkChannels_ = false;
    int memorySlot_ = 0;
    bool dolby_ = false;
    int tapeType_ = 0;
    bool recFlash_ = false;
    std::optional<std::string> memoryFlash_;
    TowerOwner ownerNow_ = TowerOwner::other;
    std::array<std::optional<Memory>, 3> memories_;
};

}  // namespace quavel
