/*
 * Keeps the tower's state and turns its controls into commands for the player's deck. The
 * constructor loads the stored fields, and the setters update a field, write it if it has a key,
 * and emit changed. Which source owns the queue is not recorded when playback starts: owner works
 * it out by comparing the queue's paths with the disc's and the tape's tracks. The play methods
 * therefore choose between starting, resuming and opening a picker from the deck's present state.
 * Tone methods edit the deck's chain through editTowerTone, and the short flashes are cleared by
 * timers that hold the model weakly.
 */
#include "Player/Tower/TowerModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Platform/Settings.h"
#include "Player/Tower/TowerKeys.h"
#include "Player/Tower/TowerPreset.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

// A loose Boolean reading: true, a non-zero number, or "true"/"yes"/"1" text.
bool looseBoolean(const std::optional<Json>& v) {
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        auto s = v->get<std::string>();
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which UTF-8 bytes above 0x7F become where char is signed. "TRUE" and "Yes" count as
        // true.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s == "true" || s == "yes" || s == "1";
    }
    // Null, arrays and objects end here and read as false.
    return false;
}

// One slot: exactly the left and the right channel's gains, one per band, each
// finite and within the faders' range; nullopt for anything else.
std::optional<TowerModel::Memory> decodeMemory(const Json& slot) {
    // Position carries the meaning: element 0 is the left channel and element 1 the right, as
    // recallNextMemory reads them.
    if (!slot.is_array() || slot.size() != 2) return std::nullopt;
    TowerModel::Memory memory;
    for (const Json& list : slot) {
        if (!list.is_array() || list.size() != TowerModel::kMemoryBands) return std::nullopt;
        std::vector<double> gains;
        for (const Json& g : list) {
            if (!g.is_number()) return std::nullopt;
            const double v = g.get<double>();
            // The limits themselves pass: 12 and -12 are kept, while 12.1 discards the whole slot
            // instead of being clamped.
            if (!std::isfinite(v) || std::fabs(v) > TowerModel::kMemoryMaxDB) return std::nullopt;
            gains.push_back(v);
        }
        memory.push_back(std::move(gains));
    }
    return memory;
}

// Three slots; a slot that is not a memory reads empty, and so do all three
// when the list is not three long.
std::array<std::optional<TowerModel::Memory>, 3> decodeMemories(const std::optional<Json>& v) {
    std::array<std::optional<TowerModel::Memory>, 3> stored;
    if (!v || !v->is_array() || v->size() != 3) return stored;
    for (size_t i = 0; i < 3; ++i) stored[i] = decodeMemory((*v)[i]);
    return stored;
}

// Tells whether a selector position fits the queue's owner. The dac and network positions are
// interchangeable here, as both stand for a queue that is neither disc nor tape.
bool inputMatches(TowerInput input, TowerOwner owner) {
    switch (input) {
        case TowerInput::cd: return owner == TowerOwner::cd;
        case TowerInput::tape: return owner == TowerOwner::tape;
        case TowerInput::dac:
        case TowerInput::network: return owner == TowerOwner::other;
        default: return false;  // phono, tuner and aux carry no signal
    }
}

}  // namespace

// self_ is a shared pointer to a pointer, which lets timers watch the model's lifetime through a
// weak_ptr although the model itself may belong to a QObject parent.
TowerModel::TowerModel(Settings& settings, std::shared_ptr<TowerTimers> timers, QObject* parent)
    : QObject(parent), settings_(settings), timers_(std::move(timers)), self_(std::make_shared<TowerModel*>(this)) {
    powerOn_ = TowerKeys::power.read(settings_);
    // A stored 1.0 or "1" is not an integer, so the default network input stays. An integer
    // outside 0 to 6 becomes network through towerInput.
    if (const auto v = TowerKeys::input.stored(settings_); v && v->is_number_integer()) input_ = towerInput(v->get<int64_t>());
    cdAlbumID_ = TowerKeys::cdAlbum.stored(settings_);
    if (const auto text = TowerKeys::tapeList.stored(settings_)) tapeListID_ = Uuid::parse(*text);
    peaksOn_ = TowerKeys::peaks.read(settings_);
    linkChannels_ = looseBoolean(TowerKeys::linkChannels.stored(settings_));
    memories_ = decodeMemories(TowerKeys::memories.stored(settings_));
}

TowerModel::~TowerModel() = default;

// The field is set before changed is emitted, so a directly connected slot already reads the new
// value. The other setters keep this order.
void TowerModel::setPowerOn(bool on) {
    powerOn_ = on;
    TowerKeys::power.write(settings_, on);
    emit changed();
}

void TowerModel::setInput(TowerInput input) {
    input_ = input;
    // The enumerator's number is what gets stored, so renumbering TowerInput would change the
    // meaning of saved settings: tape is written as 3 and read back by towerInput(3).
    TowerKeys::input.write(settings_, static_cast<int>(input));
    emit changed();
}

void TowerModel::setPeaksOn(bool on) {
    peaksOn_ = on;
    TowerKeys::peaks.write(settings_, on);
    emit changed();
}

void TowerModel::setLinkChannels(bool on) {
    linkChannels_ = on;
    TowerKeys::linkChannels.write(settings_, on);
    emit changed();
}

void TowerModel::setCdPickerOpen(bool open) {
    cdPickerOpen_ = open;
    emit changed();
}

void TowerModel::setTapePickerOpen(bool open) {
    tapePickerOpen_ = open;
    emit changed();
}

void TowerModel::setEqDisplay(TowerEQDisplay display) {
    eqDisplay_ = display;
    emit changed();
}

void TowerModel::setDolby(bool on) {
    dolby_ = on;
    emit changed();
}

void TowerModel::setTapeType(int type) {
    tapeType_ = type;
    emit changed();
}

std::vector<Track> TowerModel::discTracks(const TowerDeck& deck) const {
    // An empty ID counts as no disc, just like an absent one.
    if (!cdAlbumID_ || cdAlbumID_->empty()) return {};
    auto tracks = deck.albumTracks(*cdAlbumID_).value_or(std::vector<Track>{});
    // ownsQueue compares in order, so the disc must sort the same way when it is played and when
    // it is checked. Disc 1 track 9 comes before disc 2 track 1, and full ties keep the deck's
    // order.
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
        if (a.discNo != b.discNo) return a.discNo < b.discNo;
        if (a.trackNo != b.trackNo) return a.trackNo < b.trackNo;
        return a.title < b.title;  // byte order of UTF-8 is code-point order
    });
    return tracks;
}

std::vector<Track> TowerModel::tapeTracks(const TowerDeck& deck) const {
    if (!tapeListID_) return {};
    return deck.playlistTracks(tapeListID_->text());
}

// This form of std::equal is false when the lengths differ, so adding, removing or moving one
// queued track ends the ownership. Tracks are compared by path alone; a changed title has no
// effect.
bool TowerModel::ownsQueue(const std::vector<Track>& tracks, const std::vector<Track>& queue) const {
    return !tracks.empty() && std::equal(tracks.begin(), tracks.end(), queue.begin(), queue.end(),
                                         [](const Track& a, const Track& b) { return a.path == b.path; });
}

TowerOwner TowerModel::owner(const TowerDeck& deck) const {
    const auto& queue = deck.queue();
    if (queue.empty()) return TowerOwner::other;
    if (ownsQueue(discTracks(deck), queue)) return TowerOwner::cd;
    if (ownsQueue(tapeTracks(deck), queue)) return TowerOwner::tape;
    return TowerOwner::other;
}

// ownerNow_ is assigned nowhere else, so it stays at its last value until a caller runs this after
// the queue, the disc or the tape has changed.
void TowerModel::refreshOwner(const TowerDeck& deck) {
    const auto now = owner(deck);
    if (now == ownerNow_) return;
    ownerNow_ = now;
    emit changed();
}

// A paused queue leaves the selector where it was set. The comparisons before setInput matter
// because that setter writes and emits even for an unchanged value. With a queue of neither
// source, dac stays and a position such as cd moves to network.
void TowerModel::syncInput(const TowerDeck& deck) {
    if (!deck.isPlaying()) return;
    switch (owner(deck)) {
        case TowerOwner::cd:
            if (input_ != TowerInput::cd) setInput(TowerInput::cd);
            break;
        case TowerOwner::tape:
            if (input_ != TowerInput::tape) setInput(TowerInput::tape);
            break;
        case TowerOwner::other:
            if (input_ != TowerInput::dac && input_ != TowerInput::network) setInput(TowerInput::network);
            break;
    }
}

void TowerModel::selectInput(int index, TowerDeck& deck) {
    setInput(towerInput(index));
    // togglePlay would start paused music, hence the isPlaying check first. Turning from cd to
    // tuner pauses a playing disc; turning from dac to network lets a stream go on.
    if (deck.isPlaying() && !inputMatches(input_, owner(deck))) deck.togglePlay();
}

void TowerModel::togglePower(TowerDeck& deck) {
    setPowerOn(!powerOn_);
    // Switching off pauses playing music, but switching on does not resume it.
    if (!powerOn_ && deck.isPlaying()) deck.togglePlay();
}

// A source that already owns a playing queue falls through all the branches, so pressing play
// again does not restart it.
void TowerModel::playSource(const std::vector<Track>& tracks, TowerOwner source, TowerDeck& deck,
                            void (TowerModel::*openChooser)(bool)) {
    if (tracks.empty()) {
        (this->*openChooser)(true);
    } else if (owner(deck) != source) {
        deck.play(tracks, 0);
    } else if (!deck.isPlaying()) {
        deck.togglePlay();  // paused on this source: resume where it was
    }
}

void TowerModel::playDisc(TowerDeck& deck) {
    // The input moves even when there is no disc to play and just the picker opens.
    setInput(TowerInput::cd);
    playSource(discTracks(deck), TowerOwner::cd, deck, &TowerModel::setCdPickerOpen);
}

void TowerModel::playTape(TowerDeck& deck) {
    setInput(TowerInput::tape);
    playSource(tapeTracks(deck), TowerOwner::tape, deck, &TowerModel::setTapePickerOpen);
}

void TowerModel::playStream(TowerDeck& deck) {
    if (input_ != TowerInput::network && input_ != TowerInput::dac) setInput(TowerInput::network);
    // An empty queue has nothing to resume, so then the input is all that can change.
    if (!deck.queue().empty() && !deck.isPlaying()) deck.togglePlay();
}

void TowerModel::insertDisc(const std::string& albumID, TowerDeck& deck) {
    // Ownership must be checked while cdAlbumID_ still names the old disc. After the assignment
    // the queue would be compared with the new album, and the old disc's music would play on.
    if (owner(deck) == TowerOwner::cd) deck.stop();
    cdAlbumID_ = albumID;
    TowerKeys::cdAlbum.write(settings_, albumID);
    // This call emits the changed signal that announces the new disc, so it comes after the ID is
    // in place.
    setCdPickerOpen(false);
}

void TowerModel::insertTape(const Uuid& playlistID, TowerDeck& deck) {
    // As in insertDisc, the check has to come before the tape is replaced.
    if (owner(deck) == TowerOwner::tape) deck.stop();
    tapeListID_ = playlistID;
    TowerKeys::tapeList.write(settings_, playlistID.text());
    setTapePickerOpen(false);
}

void TowerModel::flashRecord() {
    recFlash_ = true;
    emit changed();
    timers_->after(kRecordFlashSeconds, [weak = std::weak_ptr<TowerModel*>(self_)] {
        if (const auto self = weak.lock()) {
            (*self)->recFlash_ = false;
            emit (*self)->changed();
        }
    });
}

void TowerModel::flash(const std::string& text) {
    memoryFlash_ = text;
    emit changed();
    // Earlier timers are not cancelled; their text tells them apart. With ROCK shown at 0 s and
    // POP at 1 s, ROCK's timer finds POP at 1.2 s and leaves it, and POP's own timer clears it at
    // 2.2 s.
    timers_->after(kTextFlashSeconds, [weak = std::weak_ptr<TowerModel*>(self_), text] {
        const auto self = weak.lock();
        if (!self || (*self)->memoryFlash_ != text) return;  // a newer flash keeps its full time
        (*self)->memoryFlash_.reset();
        emit (*self)->changed();
    });
}

void TowerModel::stepPreset(int step, TowerDeck& deck) {
    const int count = static_cast<int>(TowerPreset::all().size());
    const auto match = TowerPreset::matching(towerTone(deck));
    // When no preset matches, the base is chosen so that one step forward lands on the first curve
    // (-1 + 1 = 0) and one step back on the last (0 - 1 wraps to 10).
    const int base = match ? *match : (step > 0 ? -1 : 0);
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. With 11 presets, -1 gives (-1 + 11) % 11 = 10, and 11 gives 0.
    const auto& preset = TowerPreset::all()[static_cast<size_t>(((base + step) % count + count) % count)];
    editTowerTone(deck, [&](TowerTone& tone) {
        tone.left = preset.gains;
        tone.right = preset.gains;
        // A preset also switches the equaliser on; recalling a memory or flattening leaves that
        // switch as it is.
        tone.eqOn = true;
    });
    flash(preset.name());
}

void TowerModel::recallNextMemory(TowerDeck& deck) {
    // The search starts after the current slot and ends on it, so a single stored memory can be
    // recalled again and again. From slot 0 the order is 1, 2, 0. If all are empty, memorySlot_
    // does not move.
    for (int offset : {1, 2, 3}) {
        const int slot = (memorySlot_ + offset) % 3;
        const auto& memory = memories_[static_cast<size_t>(slot)];
        if (!memory) continue;
        memorySlot_ = slot;
        editTowerTone(deck, [&](TowerTone& tone) {
            tone.left = (*memory)[0];
            tone.right = (*memory)[1];
        });
        flash("M" + std::to_string(slot + 1));
        return;
    }
    flash(Loc::translate("VACÍO"));
}

void TowerModel::storeMemory(TowerDeck& deck) {
    const auto tone = towerTone(deck);
    // The target is the slot last recalled, or M1 before the first recall, since memorySlot_
    // starts at 0 and is not stored in the settings.
    memories_[static_cast<size_t>(memorySlot_)] = Memory{tone.left, tone.right};
    persistMemories();
    flash("M" + std::to_string(memorySlot_ + 1) + " \u25AA");
}

void TowerModel::persistMemories() {
    Json stored = Json::array();
    // Empty slots are written as null to keep the list three long; decodeMemories reads a list of
    // another length as three empty slots.
    for (const auto& memory : memories_) stored.push_back(memory ? Json(*memory) : Json());
    TowerKeys::memories.write(settings_, stored);
}

// Ten zeros per channel equal the first preset's curve, so matching then reports preset 0 and a
// step forward goes to ROCK.
void TowerModel::flat(TowerDeck& deck) {
    editTowerTone(deck, [](TowerTone& tone) {
        tone.left.assign(10, 0.0);
        tone.right.assign(10, 0.0);
    });
}

}  // namespace quavel
