#pragma once
// What the phone remote serves without pairing: the web app (one
// self-contained page built into the program), its manifest and its icon.

#include <optional>
#include <string>
#include <string_view>

namespace quavel::RemotePage {

// The page, HTML with its style sheet and script inline. Any thread.
std::string_view html();
// The web app manifest (200 bytes). Any thread.
std::string_view manifest();
// The app's icon, 180×180 pixels on a near-black square with an 8-pixel
// margin, as PNG; nothing when it cannot be drawn. Main thread.
std::optional<std::string> iconPNG();

// The embedded files (made at build time from resources/).
std::string_view htmlBytes();
std::string_view iconSvgBytes();

}  // namespace quavel::RemotePage
