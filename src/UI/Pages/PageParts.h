#pragma once
// Pieces the album and artist pages' cards share: a key and value fact row,
// a muted message line, a row of web links, the loading line, and the way a
// page opens a web address (the context's, else the desktop's browser, and
// only for http and https addresses). Main thread.

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "UI/Pages/InfoCardText.h"
#include "UI/Pages/PageContext.h"

class QWidget;

class QVBoxLayout;

namespace quavel::PageParts {

// Fills `host` with a WebCard padded `padding` and returns the card's column,
// with `spacing` between its items.
QVBoxLayout* card(QWidget& host, double padding, int spacing);

// KEY (upper-cased, mono, muted, `keyWidth` wide) and the value (wrapping, selectable).
QWidget* fact(const std::string& key, const std::string& value, int keyWidth, QWidget* parent);
// A message in Sora `size`, muted, wrapping.
QWidget* note(const std::string& text, QWidget* parent, double size = 12.5);
// The links, 16 apart, in mono 11 semibold and amber; null when there are none.
QWidget* links(const std::vector<InfoCardText::Link>& links, const std::function<void(const std::string&)>& open,
               QWidget* parent);
std::function<void(const std::string&)> urlOpener(const PageContext& context);

}  // namespace quavel::PageParts
