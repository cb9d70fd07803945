#pragma once
// The selection of a list or table of rows: a quiet tint of the theme behind
// the chosen rows, their text in its own colour (a title in the accent stays in
// the accent), following the appearance. Every list of tracks uses it, so a
// chosen row never turns into a block of the accent colour. Main thread.

class QAbstractItemView;

namespace quavel::RowSelection {

void apply(QAbstractItemView& view);

}  // namespace quavel::RowSelection
