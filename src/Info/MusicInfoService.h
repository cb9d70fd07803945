#pragma once
// The online music information service. Only the album credits exist so far,
// and they are not fetched yet: every lookup answers failed, so that nothing
// takes the missing answer for a definite one.

#include <functional>
#include <string>

#include "Info/AlbumCredits.h"
#include "Info/InfoResult.h"

namespace quavel {

class MusicInfoService {
public:
    using CreditsDone = std::function<void(InfoResult<AlbumCredits>)>;

    static MusicInfoService& shared();

    // The people credited on the release that best matches the album; done
    // runs later on the main thread. Main thread.
    void credits(const std::string& title, const std::string& artist, int trackCount, bool refresh,
                 CreditsDone done);
};

}  // namespace quavel
