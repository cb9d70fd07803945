#pragma once
// Runs the online part of a sheet, turning the errors of its MusicBrainz
// requests into a failed InfoResult with the user's description.

#include "Info/InfoJson.h"
#include "Info/InfoResult.h"
#include "Info/MBRecords.h"

namespace quavel {

template <class T, class F>
InfoResult<T> failuresAsResult(F&& online) {
    try {
        return online();
    } catch (const MBError& e) {
        return InfoResult<T>::failed(e.errorDescription());
    } catch (const InfoJson::Error& e) {
        return InfoResult<T>::failed(e.what());
    }
}

}  // namespace quavel
