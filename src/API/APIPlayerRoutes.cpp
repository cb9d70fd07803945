// The routes of APIRoutes that work on the player alone: the status, the
// transport and volume controls, and the queue.

#include <cmath>

#include "API/APIRoutes.h"
#include "Player/Player.h"
#include "Player/SignalPath.h"
#include "Stores/PlayStats.h"
#include "Platform/Text.h"
#include "Records/Loc.h"

namespace quavel::APIRoutes {
namespace {

Result refuse(int code, const std::string& message) { return {code, {{"error", message}}}; }

// Anything but text, an absent member included, gives "", which control answers as an unknown
// action.
std::string loweredWord(const Json& value) {
    return value.is_string() ? Text::lower(value.get_ref<const std::string&>()) : std::string();
}

// A JSON number as it is, else what the integer reader makes of it; never a
// value that is not finite.
std::optional<double> number(const Json& value) {
    // JSON numbers are taken before readInt gets a chance to drop their fraction: a position of
    // 12.5 stays 12.5 here, where readInt would make it 12.
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    // Texts and Booleans end up here: "30" gives 30.0 and true gives 1.0, but "12.5" gives
    // nothing, as the integer reader takes only a sign and digits.
    if (const auto i = readInt(value)) return double(*i);
    return std::nullopt;
}

}  // namespace

// Copies all the player's values into PlayerFacts first, so the overload that builds the JSON
// needs no player.
Json status(Player& player) {
    PlayerFacts facts;
    facts.snapshot = player.live().status();
    facts.queueLength = player.queue().size();
    facts.shuffle = player.shuffle();
    facts.repeat = player.repeatMode();
    facts.volume = player.vol().volume();
    facts.volumeMode = player.volumeMode();
    facts.volumeDB = player.vol().db();
    facts.currentTrack = player.currentTrack();
    facts.exclusiveSetting = player.exclusive();
    facts.autoRate = player.autoRate();
    if (const auto device = player.currentDevice()) facts.currentDeviceName = device->name;
    facts.lastError = player.lastError();
    const PathAssessment path = assessment(player);
    // The verdict's enum value indexes this table, so the words must stay in the enum's order, and
    // a verdict added there needs a word here.
    static constexpr const char* kVerdicts[] = {"bit-perfect", "transparent", "processed", "idle"};
    facts.verdict = kVerdicts[static_cast<int>(path.verdict)];
    facts.notes = path.notes;
    return status(facts, PlayStats::shared());
}

// Each action checks its arguments before it touches the player, so a 400 leaves playback as it
// was.
Result control(Player& player, const Json& body) {
    const std::string word = loweredWord(member(body, "action"));
    if (word == "play" || word == "resume") {
        player.resume();
    } else if (word == "pause") {
        player.pause();
    } else if (word == "toggle") {
        player.togglePlay();
    } else if (word == "next") {
        player.next();
    } else if (word == "previous" || word == "prev") {
        player.previous();
    } else if (word == "stop") {
        player.stop();
    } else if (word == "seek") {
        const auto position = number(member(body, "position"));
        if (!position) return refuse(400, Loc::translate("seek necesita position (segundos)"));
        // A negative position becomes the start of the track: -5 seeks to 0. No upper bound is
        // applied here.
        player.seek(std::max(0.0, *position));
    } else if (word == "shuffle") {
        // Without a readable "on" the wanted state is the opposite of the present one, so the
        // action toggles. With "on" true while shuffle is already on, nothing is called and the
        // queue is not disturbed.
        const bool wanted = readBool(member(body, "on")).value_or(!player.shuffle());
        if (wanted != player.shuffle()) player.toggleShuffle();
    } else if (word == "repeat") {
        const auto mode = fromRawValue<RepeatMode>(loweredWord(member(body, "mode")));
        if (!mode) return refuse(400, Loc::translate("repeat necesita mode: off, all u one"));
        player.setRepeatMode(*mode);
    } else if (word == "jump") {
        const auto index = readInt(member(body, "index"));
        // The index must be present and not negative before the unsigned comparison means
        // anything. A queue of 3 entries accepts 0 to 2 and an empty one refuses every index.
        if (!index || *index < 0 || uint64_t(*index) >= player.queue().size())
            return refuse(400, Loc::translate("jump necesita un index válido de la cola"));
        player.jump(int(*index));
    } else {
        return refuse(400, Loc::translate("Acción desconocida: %@", {word}));
    }
    Result result{200, {{"ok", true}, {"action", word}}};
    result.withStatus = true;
    // These actions make the reply wait for playback, so its status can show the track that was
    // asked for. Pause, toggle, stop, seek, shuffle and repeat reply with the status without that
    // wait.
    result.waitPlaying = word == "play" || word == "resume" || word == "next" || word == "previous" ||
                         word == "prev" || word == "jump";
    return result;
}

// The request speaks in percent and the player in 0 to 1, hence the factors of 100. The level, the
// fixed mode and the size of the rise are all checked before the volume is set.
Result setVolume(Player& player, const Json& body) {
    const auto level = number(member(body, "level"));
    if (!level) return refuse(400, Loc::translate("Falta level (0\u2013100)"));
    if (player.volumeMode() == VolumeMode::fixed)
        return refuse(409, Loc::translate("El volumen está en modo fijo al 100 %; se controla desde los altavoces."));
    // Clamping comes before the rise is measured: a level of 250 at a current 95 is a rise of 5 to
    // 100 and needs no confirmation.
    const double target = std::clamp(*level, 0.0, 100.0);
    const double current = player.vol().volume() * 100;
    // Only rises are held back: 50 to 60 passes, 50 to 61 needs "confirm", and 80 to 10 passes. An
    // absent or unreadable "confirm" counts as not given.
    if (target - current > 10 && readBool(member(body, "confirm")) != true) {
        const long long c = std::llround(current), t = std::llround(target);
        return {409,
                {{"error", Loc::translate("Subida grande de volumen (%@ \u2192 %@). Repite con confirm=true si de verdad la quieres.",
                                          {std::to_string(c), std::to_string(t)})},
                 {"current", c}}};
    }
    player.vol().setVolume(target / 100);
    Result result{200, {{"ok", true}, {"volume", std::llround(target)}, {"mode", std::string(rawValue(player.volumeMode()))}}};
    result.withStatus = true;
    return result;
}

Result queue(Player& player, const Query& query) {
    // The query holds text, so it is wrapped as a JSON string for readInt. An absent or unreadable
    // limit becomes 25, "0" becomes 1 and "9000" becomes 500.
    const auto asked = query.count("limit") ? readInt(Json(query.at("limit"))) : std::nullopt;
    const int64_t limit = std::clamp<int64_t>(asked.value_or(25), 1, 500);
    const auto& entries = player.queue();
    const auto index = player.live().status().index;
    // A negative index starts at the first entry, and one past the end becomes the queue's size,
    // so the loop does not run and the track list is empty. Without an index the list starts at
    // the first entry.
    size_t position = index ? std::min(size_t(std::max(*index, 0)), entries.size()) : 0;
    Json tracks = Json::array();
    for (; position < entries.size() && int64_t(tracks.size()) < limit; ++position) {
        Json entry = track(entries[position]);
        // The position counts from the start of the whole queue, not of this page, so a client can
        // send it back as the "index" of a jump.
        entry["position"] = position;
        if (index && int64_t(position) == *index) entry["current"] = true;
        tracks.push_back(std::move(entry));
    }
    Json body = {{"length", entries.size()},
                 {"tracks", std::move(tracks)},
                 {"shuffle", player.shuffle()},
                 {"repeat", std::string(rawValue(player.repeatMode()))}};
    if (index) body["current_index"] = *index;
    return {200, std::move(body)};
}

}  // namespace quavel::APIRoutes
