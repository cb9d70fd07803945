#pragma once
// Enumeration of what ALSA offers for playback: sound cards and their playback
// PCMs, the user's hinted PCMs, and the plugin chain behind a PCM name.

#include <string>
#include <vector>

namespace quavel {

struct AlsaCard {
    int index = -1;
    std::string id;        // e.g. "PCH", used in "hw:CARD=PCH,DEV=0"
    std::string name;      // short name
    std::string longName;
    std::string driver;    // e.g. "HDA-Intel", "USB-Audio"
    std::string mixerName;
    std::string bus;       // the sysfs bus of the card's device: "usb", "pci", "platform", ... or ""
};

struct AlsaPlaybackPcm {
    int device = 0;
    std::string name;  // e.g. "HDMI 0", "USB Audio"
};

// The cards the system has, in index order. Empty without /dev/snd.
std::vector<AlsaCard> alsaCards();
// The card's playback PCM devices, in device order.
std::vector<AlsaPlaybackPcm> alsaPlaybackPcms(const AlsaCard& card);

struct AlsaHint {
    std::string name;
    std::string description;  // first line of the hint's description
};

// PCMs defined in the user's own configuration files (~/.asoundrc,
// $XDG_CONFIG_HOME/alsa/asoundrc) that carry a description hint and are not
// hidden, in the order ALSA lists them.
std::vector<AlsaHint> alsaUserPcmHints();

// The plugin chain behind a PCM name, from the configuration: the types from
// the named PCM down to its last slave, the card when the chain ends in a hw
// device ("" otherwise; a number or an id as written), and the server and
// its sink set for a chain that ends in ALSA's pulse plugin ("" when none is set).
struct AlsaPcmChain {
    std::vector<std::string> types;
    std::string card;
    std::string server;
    std::string sink;
};
AlsaPcmChain alsaPcmChain(const std::string& name);

// What a PCM's calls wait for, from its chain: one card or one sound server,
// however many names reach it.
struct AlsaPcmPeer {
    // "card:<index>", "pulse:<server>" (its socket's path for a local one), or
    // "pcm:<name>" for a chain that ends in neither.
    std::string key;
    // A card's own device (hw, or plug over hw): the kernel answers its open
    // and every call at once.
    bool kernel = false;
    // The chain ends in a card (through any plugins), not in a sound server.
    bool card = false;
    // The chain ends in a sound server (ALSA's pulse plugin): its socket's
    // path (empty: the one libpulse finds by itself).
    bool server = false;
    std::string serverPath;
};
AlsaPcmPeer alsaPcmPeer(const std::string& name);

}  // namespace quavel
