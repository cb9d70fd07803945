#include "UI/Meters/CassetteWidgetController.h"

namespace quavel {

CassetteWidgetController& CassetteWidgetController::shared() {
    static CassetteWidgetController controller;
    return controller;
}

}  // namespace quavel
