#pragma once
// A paired phone or computer, and the file that keeps them: remote.json in
// the support folder, private to the user, with the server's on/off choice.
//
//   {"devices": [{"created", "id", "lastSeen", "name", "kind"?}], "enabled": bool}
//
// "kind" is what the device said it is when it paired: "phone", "tablet",
// "browser" (a computer's web browser) or "computer" (another computer's
// Quavel). A device paired before devices told their kind has none, and
// counts as a phone, as does a kind this version does not know.
//
// Dates are UTC "YYYY-MM-DDTHH:MM:SSZ". Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

struct RemoteDevice {
    enum class Kind { phone, tablet, browser, computer };

    std::string id;        // SHA-256 hex of its cookie token; the token itself is never kept
    std::string name;      // at most 40 characters
    double created = 0;    // seconds since 1970
    double lastSeen = 0;   // seconds since 1970
    Kind kind = Kind::phone;
    bool operator==(const RemoteDevice&) const = default;

    // The kind's name in the file and in a pairing request.
    static std::string_view kindName(Kind kind);
    // The kind of that name; none for any other text.
    static std::optional<Kind> kindNamed(std::string_view name);
};

struct RemoteStore {
    bool enabled = false;
    std::vector<RemoteDevice> devices;  // in pairing order
    bool operator==(const RemoteStore&) const = default;

    // The file's JSON (dates with whole seconds).
    Json toJson() const;
    // nullopt when a key is missing, of another type, or a date is in another form.
    static std::optional<RemoteStore> fromJson(const Json& json);

    // The devices most recently seen first; equal times keep their order.
    std::vector<RemoteDevice> byLastSeen() const;

    // path's store; a missing file gives the empty store (off), and a file
    // that cannot be read or decoded is moved aside first.
    static RemoteStore load(const std::string& path);
    // Writes path atomically, created 0600 in a private folder; false on failure.
    bool save(const std::string& path) const;
    // remote.json in the support folder.
    static std::string defaultPath();
};

// "2025-03-01T18:04:05Z" for seconds since 1970 (the fraction dropped).
std::string isoDate(double seconds);
// The reverse; nullopt for any other form.
std::optional<double> parseIsoDate(const std::string& text);

}  // namespace quavel
