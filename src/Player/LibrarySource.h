#pragma once
// What the player takes from the music library: the tracks in library order
// and the albums grouped from them. Main thread.

#include <vector>

#include "Records/Album.h"

namespace quavel {

class LibrarySource {
public:
    virtual ~LibrarySource() = default;
    virtual TrackList tracks() const = 0;
    virtual const std::vector<Album>& albums() const = 0;
};

}  // namespace quavel
