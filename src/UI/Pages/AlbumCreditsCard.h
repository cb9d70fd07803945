#pragma once
// The album page's credits: while the lookup runs, a searching line; once
// found, a card with the credited people in their four groups (performers,
// composition, production, sound), each a link to the person's page with a
// "+N" badge when the library has N more of their albums; nothing when no
// credits were found. Main thread.

#include <QWidget>

#include <optional>

#include "Info/AlbumCredits.h"
#include "Info/InfoResult.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class CreditIndex;

class AlbumCreditsCard : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, card, nothing };

    AlbumCreditsCard(const PageContext& context, CreditIndex& index, QWidget* parent = nullptr);

    void setCredits(const std::optional<InfoResult<AlbumCredits>>& credits);
    // Reads the index's counts again (the index grew).
    void refresh();
    Shown shown() const { return shown_; }
    // The listed people's rows (their buttons).
    QList<QWidget*> personRows() const;
    // Other albums of a listed person, as the badge says; 0 without a badge.
    static int64_t otherAlbums(const CreditIndex& index, const Credit& credit);

private:
    void rebuild();

    PageContext context_;
    CreditIndex& index_;
    std::optional<InfoResult<AlbumCredits>> credits_;
    Shown shown_ = Shown::loading;
    QWidget* body_ = nullptr;
};

}  // namespace quavel
