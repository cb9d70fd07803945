/*
 * Opaque colours built from fixed red, green and blue fractions by rgb().
 */
#include "UI/Tower/Alu.h"

namespace quavel::Alu {

QColor ink() { return rgb(0.11, 0.11, 0.12); }
QColor amber() { return rgb(1.00, 0.74, 0.28); }
QColor amberHot() { return rgb(1.00, 0.46, 0.14); }
QColor glassText() { return rgb(0.96, 0.94, 0.90); }

}  // namespace quavel::Alu
