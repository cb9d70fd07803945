/*
 * Gathers what ALSA can play to from three places: the control device of each card, the user's own
 * configuration files and the configuration ALSA has loaded. Callers list the cards and hand one
 * back to get its playback devices, while the user's PCMs come from ALSA's hints, filtered by the
 * ids the user's files define. For a single name, the chain is walked through the configuration
 * without opening the PCM, and its end becomes a key shared by the names that reach the same card
 * or server. No state is kept between calls, and an ALSA failure shortens the result instead of
 * throwing.
 */
#include "Platform/Alsa/AlsaDevices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace quavel {

namespace {

struct CtlCloser {
    void operator()(snd_ctl_t* c) const { snd_ctl_close(c); }
};
using Ctl = std::unique_ptr<snd_ctl_t, CtlCloser>;

// Null gives "", and text without a line break is returned whole.
std::string firstLine(const char* s) {
    std::string text = s ? s : "";
    const auto nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}

// The link's target ends in the bus name, so one ending in "bus/usb" gives "usb". A missing link
// is reported through ec and gives "", not an exception.
std::string sysfsBus(int index) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path subsystem = "/sys/class/sound/card" + std::to_string(index) + "/device/subsystem";
    const fs::path target = fs::read_symlink(subsystem, ec);
    if (ec) return {};
    return target.filename().string();
}

// The user's configuration files, as alsa.conf names them.
std::vector<std::string> userConfigFiles() {
    std::vector<std::string> files;
    const char* home = std::getenv("HOME");
    if (home && *home) files.push_back(std::string(home) + "/.asoundrc");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The fallback under HOME counts only while XDG_CONFIG_HOME is unset or empty, so at most two
    // files are returned.
    if (xdg && *xdg) files.push_back(std::string(xdg) + "/alsa/asoundrc");
    else if (home && *home) files.push_back(std::string(home) + "/.config/alsa/asoundrc");
    return files;
}

// Each file is parsed into a tree of its own, apart from ALSA's global configuration, so the set
// holds just the ids written there. A file that is absent, cannot be opened or does not parse adds
// nothing.
std::set<std::string> userPcmIds() {
    std::set<std::string> ids;
    for (const auto& file : userConfigFiles()) {
        snd_input_t* in = nullptr;
        if (!std::filesystem::exists(file) || snd_input_stdio_open(&in, file.c_str(), "r") < 0) continue;
        snd_config_t* top = nullptr;
        if (snd_config_top(&top) == 0 && snd_config_load(top, in) == 0) {
            snd_config_t* pcms = nullptr;
            if (snd_config_search(top, "pcm", &pcms) == 0) {
                snd_config_iterator_t i, next;
                snd_config_for_each(i, next, pcms) {
                    const char* id = nullptr;
                    if (snd_config_get_id(snd_config_iterator_entry(i), &id) == 0 && id) ids.insert(id);
                }
            }
        }
        // The ids point into this tree; the set holds copies, so the tree can go now. It is freed
        // after a failed parse too.
        if (top) snd_config_delete(top);
        snd_input_close(in);
    }
    return ids;
}

// Integers come back as decimal text, so card 1 and card "1" both give "1". A missing key and a
// value of another type both give "".
std::string configString(snd_config_t* node, const char* key) {
    snd_config_t* child = nullptr;
    if (snd_config_search(node, key, &child) < 0) return {};
    const char* s = nullptr;
    if (snd_config_get_string(child, &s) == 0 && s) return s;
    long v = 0;
    if (snd_config_get_integer(child, &v) == 0) return std::to_string(v);
    return {};
}

// The server a pulse plugin with `server` set (or not) connects to, as
// libpulse finds it: PULSE_SERVER, else the user's socket. A local socket is
// named by its path, however it was written ("unix:/x" or "/x").
std::string pulseServerPath(std::string server) {
    if (server.empty()) {
        const char* env = std::getenv("PULSE_SERVER");
        if (env && *env) server = env;
    }
    // PULSE_RUNTIME_PATH is already the server's own directory and gets just "/native", while
    // XDG_RUNTIME_DIR needs "/pulse/native". With neither set the path stays empty.
    if (server.empty()) {
        const char* runtime = std::getenv("PULSE_RUNTIME_PATH");
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && *runtime) server = std::string(runtime) + "/native";
        else if (xdg && *xdg) server = std::string(xdg) + "/pulse/native";
    }
    if (server.rfind("unix:", 0) == 0) server.erase(0, 5);
    return server;
}

}  // namespace

std::vector<AlsaCard> alsaCards() {
    std::vector<AlsaCard> cards;
    // Passing -1 asks for the first card, and the index turns negative again after the last one.
    int index = -1;
    while (snd_card_next(&index) == 0 && index >= 0) {
        snd_ctl_t* raw = nullptr;
        const std::string hw = "hw:" + std::to_string(index);
        // A card that cannot be opened or queried is left out, so a position in the result can
        // differ from the card's index.
        if (snd_ctl_open(&raw, hw.c_str(), 0) < 0) continue;
        Ctl ctl(raw);
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(raw, info) < 0) continue;
        AlsaCard card;
        card.index = index;
        card.id = snd_ctl_card_info_get_id(info);
        card.name = snd_ctl_card_info_get_name(info);
        card.longName = snd_ctl_card_info_get_longname(info);
        card.driver = snd_ctl_card_info_get_driver(info);
        card.mixerName = snd_ctl_card_info_get_mixername(info);
        card.bus = sysfsBus(index);
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<AlsaPlaybackPcm> alsaPlaybackPcms(const AlsaCard& card) {
    std::vector<AlsaPlaybackPcm> pcms;
    snd_ctl_t* raw = nullptr;
    const std::string hw = "hw:" + std::to_string(card.index);
    if (snd_ctl_open(&raw, hw.c_str(), 0) < 0) return pcms;
    Ctl ctl(raw);
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    int device = -1;
    while (snd_ctl_pcm_next_device(raw, &device) == 0 && device >= 0) {
        // These three fields select what the query below asks about, so they are set before each
        // call.
        snd_pcm_info_set_device(info, unsigned(device));
        snd_pcm_info_set_subdevice(info, 0);
        snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
        if (snd_ctl_pcm_info(raw, info) < 0) continue;  // capture-only device
        pcms.push_back({device, snd_pcm_info_get_name(info)});
    }
    return pcms;
}

std::vector<AlsaHint> alsaUserPcmHints() {
    std::vector<AlsaHint> out;
    const std::set<std::string> own = userPcmIds();
    // Without ids of the user's own no hint could pass the filter below, so ALSA is not asked for
    // its list.
    if (own.empty()) return out;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return out;
    for (void** h = hints; *h; ++h) {
        std::unique_ptr<char, decltype(&std::free)> name(snd_device_name_get_hint(*h, "NAME"), &std::free);
        std::unique_ptr<char, decltype(&std::free)> desc(snd_device_name_get_hint(*h, "DESC"), &std::free);
        std::unique_ptr<char, decltype(&std::free)> ioid(snd_device_name_get_hint(*h, "IOID"), &std::free);
        if (!name || !desc) continue;
        // A hint without IOID serves both directions and stays; one marked "Input" is dropped.
        if (ioid && std::string(ioid.get()) != "Output") continue;
        // The whole name must equal an id: "hw:CARD=PCH,DEV=0" does not match an id "hw".
        if (!own.count(name.get())) continue;
        out.push_back({name.get(), firstLine(desc.get())});
    }
    snd_device_name_free_hint(hints);
    return out;
}

// Each round looks up one name, records its type and takes the slave's name for the next round. A
// PCM of type plug whose slave is "hw:1,0" gives the types "plug" and "hw" and the card "1". If a
// lookup fails, the chain keeps the levels found so far.
AlsaPcmChain alsaPcmChain(const std::string& name) {
    AlsaPcmChain chain;
    // A reference of our own: another thread's open may load a newer configuration meanwhile.
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0 || !top) return chain;
    snd_config_t* node = nullptr;
    snd_config_t* expanded = nullptr;
    std::string next = name;
    // Follow slave.pcm through at most 16 levels (a loop in a configuration stops here).
    for (int depth = 0; depth < 16 && !next.empty(); ++depth) {
        // The last level's definition can go here because next is a copy of the slave's name, not
        // a pointer into it.
        if (expanded) {
            snd_config_delete(expanded);
            expanded = nullptr;
        }
        // The lookup fills in the arguments of a name such as "hw:1,0" and hands back a tree that
        // must be deleted here.
        if (snd_config_search_definition(top, "pcm", next.c_str(), &expanded) < 0) break;
        node = expanded;
        const std::string type = configString(node, "type");
        chain.types.push_back(type);
        if (type == "hw") {
            chain.card = configString(node, "card");
            if (chain.card.empty()) chain.card = "0";
            break;
        }
        if (type == "pulse") {
            chain.server = configString(node, "server");
            chain.sink = configString(node, "device");
            break;
        }
        // A type with no such entry ends the walk and stays the last one in types.
        snd_config_t* slave = nullptr;
        // An asym PCM plays through its playback PCM.
        if (snd_config_search(node, type == "asym" ? "playback" : "slave", &slave) < 0) break;
        snd_config_t* spcm = nullptr;
        if (snd_config_get_type(slave) == SND_CONFIG_TYPE_STRING) {
            spcm = slave;  // "slave name" shorthand
        } else if (snd_config_search(slave, "pcm", &spcm) < 0) {
            break;
        }
        const char* s = nullptr;
        if (snd_config_get_type(spcm) == SND_CONFIG_TYPE_STRING && snd_config_get_string(spcm, &s) == 0 && s) {
            next = s;
            continue;
        }
        // An inline slave definition: only its type, card and server are read.
        const std::string inlineType = configString(spcm, "type");
        // The walk ends with this level: an inline plug adds "plug", and its own slave is not
        // followed.
        chain.types.push_back(inlineType);
        if (inlineType == "hw") {
            chain.card = configString(spcm, "card");
            if (chain.card.empty()) chain.card = "0";
        }
        if (inlineType == "pulse") {
            chain.server = configString(spcm, "server");
            chain.sink = configString(spcm, "device");
        }
        break;
    }
    // Every break above can leave the last definition alive, so it is freed here, before the
    // reference to the configuration is given up.
    if (expanded) snd_config_delete(expanded);
    snd_config_unref(top);
    return chain;
}

AlsaPcmPeer alsaPcmPeer(const std::string& name) {
    const AlsaPcmChain chain = alsaPcmChain(name);
    AlsaPcmPeer peer;
    // The last type alone decides between card and server, but kernel looks at the whole chain:
    // "plug", "hw" sets both card and kernel, while "dmix", "hw" sets card only.
    if (!chain.types.empty() && chain.types.back() == "hw") {
        peer.card = true;
        peer.kernel = std::all_of(chain.types.begin(), chain.types.end(),
                                  [](const std::string& type) { return type == "hw" || type == "plug"; });
        // "0", "PCH" and "CARD=PCH" name one card.
        const int index = snd_card_get_index(chain.card.c_str());
        // The index is used when ALSA can resolve the card; otherwise the key keeps the text as
        // written.
        peer.key = "card:" + (index >= 0 ? std::to_string(index) : chain.card);
    } else if (!chain.types.empty() && chain.types.back() == "pulse") {
        peer.server = true;
        peer.serverPath = pulseServerPath(chain.server);
        peer.key = "pulse:" + peer.serverPath;
    } else {
        peer.key = "pcm:" + name;
    }
    return peer;
}

}  // namespace quavel
