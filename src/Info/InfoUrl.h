#pragma once
// Building request URLs: percent-encoding of query values and path segments.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavel::InfoUrl {

using Query = std::vector<std::pair<std::string, std::string>>;

// Query encoding: unreserved characters as they stand, a space as %20,
// everything else %XX. With keepPlus, "+" stands too (the services' "inc"
// lists); elsewhere it is %2B, since a server reads a bare "+" as a space.
std::string encodeQuery(std::string_view text, bool keepPlus = false);
// One path segment: unreserved characters and the sub-delimiters a path may
// hold unescaped ("(", ")", "!", "*", "'", ",", ";", "=", ":", "@", "&", "$", "+");
// "/", "?", "#", "%" and everything else as %XX.
std::string encodePathSegment(std::string_view text);
// base + path + "?" + name=value pairs joined with "&" (no "?" without items);
// "+" is kept only in the value of "inc".
std::string make(const std::string& base, const std::string& path, const Query& query);

// An absolute http or https address: the only links the sheets hand on, so a
// service's data cannot make a view open a file or start another handler.
bool isWebAddress(std::string_view url);

// A MusicBrainz identifier: 36 characters of lower-case hex digits and dashes.
bool isMbid(std::string_view id);
// A Wikidata item identifier: "Q" and a positive decimal number.
bool isWikidataId(std::string_view id);

}  // namespace quavel::InfoUrl
