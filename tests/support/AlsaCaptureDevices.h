#pragma once
// ALSA `file` PCMs in the test's own HOME that record byte-exactly what
// reaches them, so the real ALSA path runs with no sound card. File names
// carry %r, %f and %c: every output configuration gets its own file.

#include <string>

namespace quavel::test {

// Writes $HOME/.asoundrc with these hinted devices recording into `dir`:
//   quaveltest       any format           cap_<rate>_<format>_<channels>.raw
//   quaveltest32     S32_LE only          c32_<rate>_<format>_<channels>.raw
//   quaveltestfloat  FLOAT_LE only        cfl_<rate>_<format>_<channels>.raw
void writeCaptureDevices(const std::string& dir);

// Adds to $HOME/.asoundrc a `default` that reaches a recorder over `null`
// through a plug, as a user's own configuration may: def_<rate>_<format>_<channels>.raw.
void writeDefaultCapture(const std::string& dir);

// Adds to $HOME/.asoundrc a hinted device `name` over `null`: it takes
// anything and keeps nothing, for playing at full length without a recording.
void writeNullDevice(const std::string& name);

// Adds to $HOME/.asoundrc a `default` on a sound card that does not exist,
// as on a computer without sound: it is listed, and opening it fails.
void writeDeadDefault();
// Adds to $HOME/.asoundrc a device `name` of a card's own kind (hw) on a card
// that does not exist: opening it fails at once.
void writeCardDevice(const std::string& name);

// Adds to $HOME/.asoundrc a `default` that is ALSA's pulse plugin on `server`
// ("unix:<socket>"), playing to its sink `sink`, as on a desktop with a sound server.
void writePulseDefault(const std::string& server, const std::string& sink);
// The same under the name `name`; listed among the outputs as `description` when one is given.
void writePulseDevice(const std::string& name, const std::string& server, const std::string& sink,
                      const std::string& description = {});
// Adds to $HOME/.asoundrc the device `pcm.<name> { <body> }`.
void writePcmDevice(const std::string& name, const std::string& body);

}  // namespace quavel::test
