#include "Info/MusicInfoService.h"

#include "Records/Loc.h"
#include "Platform/MainLoop.h"

namespace quavel {

MusicInfoService& MusicInfoService::shared() {
    static MusicInfoService service;
    return service;
}

void MusicInfoService::credits(const std::string&, const std::string&, int, bool, CreditsDone done) {
    MainLoop::post([done = std::move(done)] {
        done(InfoResult<AlbumCredits>::failed(Loc::translate("La información en Internet no está disponible.")));
    });
}

}  // namespace quavel
