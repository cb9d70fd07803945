#pragma once
// Small rules of the phone remote's server that keep no state: the pairing
// cookie, a device name and kind from the browser, which peers and which Host names
// the server deals with. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/HTTPRequest.h"
#include "Remote/RemoteDevice.h"

namespace quavel::RemoteHelpers {

inline constexpr std::string_view kCookieName = "quavel_remote";

// The value of the "quavel_remote" cookie of the request's "cookie" header:
// pieces split at ";", trimmed of spaces and tabs, split at their first "=";
// the first piece named exactly so with a non-empty value. Nothing otherwise.
std::optional<std::string> cookieToken(const HTTPRequest& request);

// "iPhone", "iPad", "Android" or "Mac" by what the user agent contains, in
// that order; else the translation of "Navegador".
std::string guessName(std::string_view userAgent);
// The kind of a device that did not tell it, by its user agent: a tablet for
// "iPad", or "Android" without "Mobile"; a phone for "iPhone", "iPod",
// "Android" or "Mobile"; a computer's web browser otherwise.
RemoteDevice::Kind guessKind(std::string_view userAgent);

// Whether a numeric peer address (IPv4, or IPv6 with IPv4-mapped addresses
// judged as IPv4) lies in a private range: 10/8, 127/8, 169.254/16,
// 172.16/12, 192.168/16, ::1, fe80::/10, fc00::/7. Names, and anything that
// is no address, are not private.
bool isPrivate(std::string_view address);

// The host part of a Host header value: without the port, an IPv6 literal
// without its brackets, lower-cased.
std::string hostOf(std::string_view hostHeader);

// Whether a Host header names this machine: "localhost", a loopback
// address, one of `ownNames` (the machine's local host name and its own
// addresses), compared without the port and without case.
bool hostIsOurs(std::string_view hostHeader, const std::vector<std::string>& ownNames);

// The numeric address of a connected socket's peer ("" when unknown).
std::string peerAddress(int fd);

// This machine's own names and addresses for hostIsOurs: its local host
// name, its bare host name with and without ".local", and every address
// of its interfaces.
std::vector<std::string> ownNames();

}  // namespace quavel::RemoteHelpers
