#pragma once
// The album page's card about the album: the kind of release as its title,
// then while the sheet loads a searching line, when nothing was found the
// service's message, and once found the release date and label, genres, the
// Wikipedia text (cut to nine lines, with its switch) and the links.
// Main thread.

#include <QWidget>

#include <functional>
#include <optional>

#include "Info/AlbumInfo.h"
#include "Info/InfoResult.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class ReadMoreText;

class AlbumSheetCard : public QWidget {
    Q_OBJECT
public:
    // toggled: the page's expanded flag was flipped by the switch.
    AlbumSheetCard(const PageContext& context, std::function<void(bool)> toggled, QWidget* parent = nullptr);

    void set(const std::optional<InfoResult<AlbumInfo>>& info, bool expanded);
    ReadMoreText* text() const { return text_; }
    // The texts shown below the title (facts as "KEY=value", notes, links), in order.
    QStringList shownTexts() const;

private:
    PageContext context_;
    std::function<void(bool)> toggled_;
    QWidget* body_ = nullptr;
    ReadMoreText* text_ = nullptr;
    class SectionTitle* title_ = nullptr;
};

}  // namespace quavel
