#include "support/AlsaCaptureDevices.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <fstream>

namespace quavel::test {

namespace {

// The body of a PCM that records into `file` and passes everything on to `null`.
std::string fileOverNull(const std::string& file) {
    return "  type file\n  slave.pcm \"null\"\n  file \"" + file + "\"\n  format \"raw\"\n";
}

// A recorder over `null`, and when `only` is set a plug in front of it that
// takes just that format once ALSA's own conversions are off.
std::string recorder(const std::string& name, const std::string& file, const std::string& description,
                     const std::string& only) {
    const std::string hint = "  hint { show on description \"" + description + "\" }\n";
    const std::string rec = fileOverNull(file);
    if (only.empty()) return "pcm." + name + " {\n" + rec + hint + "}\n";
    return "pcm." + name + "file {\n" + rec + "}\n" + "pcm." + name + " {\n  type plug\n  slave { pcm \"" + name +
           "file\" format " + only + " }\n" + hint + "}\n";
}

// ALSA reads its configuration again only when a file's time changed by a
// whole second: a test that follows another within the second would still
// see the last one's devices.
void writeRc(const std::string& text, bool append) {
    {
        std::ofstream rc(std::string(std::getenv("HOME")) + "/.asoundrc", append ? std::ios::app : std::ios::trunc);
        rc << text;
    }
    snd_config_update_free_global();
}

}  // namespace

void writeCaptureDevices(const std::string& dir) {
    writeRc(recorder("quaveltest", dir + "/cap_%r_%f_%c.raw", "Quavel test capture", "") +
                recorder("quaveltest32", dir + "/c32_%r_%f_%c.raw", "Quavel test capture 32", "S32_LE") +
                recorder("quaveltestfloat", dir + "/cfl_%r_%f_%c.raw", "Quavel test capture float", "FLOAT_LE"),
            false);
}

void writeDefaultCapture(const std::string& dir) {
    writeRc("pcm.quaveldefaultfile {\n" + fileOverNull(dir + "/def_%r_%f_%c.raw") + "}\n" +
                "pcm.!default {\n  type plug\n  slave.pcm \"quaveldefaultfile\"\n}\n",
            true);
}

void writeNullDevice(const std::string& name) {
    writeRc("pcm." + name + " {\n  type null\n  hint { show on description \"Quavel null\" }\n}\n", true);
}

void writeDeadDefault() { writeCardDevice("!default"); }

void writeCardDevice(const std::string& name) {
    writeRc("pcm." + name + " {\n  type hw\n  card 29\n  device 0\n}\n", true);
}

void writePulseDefault(const std::string& server, const std::string& sink) {
    writePulseDevice("!default", server, sink);
}

void writePulseDevice(const std::string& name, const std::string& server, const std::string& sink,
                      const std::string& description) {
    const std::string hint = description.empty() ? "" : "\n  hint { show on description \"" + description + "\" }";
    writePcmDevice(name, "type pulse\n  server \"" + server + "\"\n  device \"" + sink + "\"" + hint);
}

void writePcmDevice(const std::string& name, const std::string& body) {
    writeRc("pcm." + name + " {\n  " + body + "\n}\n", true);
}

}  // namespace quavel::test
