#pragma once
// The artist page's two cards. The biography card shows the Wikipedia
// introduction (fourteen lines, with its switch), a notice when it is the
// English article, and the links; while loading a progress indicator, and the
// service's message when there is no sheet. The facts card shows the sheet's
// dates, origin, country, styles, members and groups, and, while there is no
// sheet, what the credits index knows about the person. Main thread.

#include <QWidget>

#include <optional>
#include <string>

#include "Info/ArtistInfo.h"
#include "Info/InfoResult.h"
#include "Library/CreditIndex.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class ReadMoreText;

class ArtistBioCard : public QWidget {
    Q_OBJECT
public:
    ArtistBioCard(const PageContext& context, std::string name, QWidget* parent = nullptr);
    void set(const std::optional<InfoResult<ArtistInfo>>& info);
    ReadMoreText* text() const { return text_; }
    // Notes and links as shown ("title url"), in order.
    QStringList shownTexts() const;
    bool showsProgress() const;

private:
    PageContext context_;
    std::string name_;
    QWidget* body_ = nullptr;
    ReadMoreText* text_ = nullptr;
};

class ArtistFactsCard : public QWidget {
    Q_OBJECT
public:
    explicit ArtistFactsCard(QWidget* parent = nullptr);
    void set(const std::optional<InfoResult<ArtistInfo>>& info, const std::optional<CreditIndex::Entry>& entry);
    // "KEY=value" rows, "eyebrow:Estilos", "member=name|instruments", "memberOf=…", "chips=…", notes.
    QStringList shownTexts() const;

private:
    QWidget* body_ = nullptr;
};

}  // namespace quavel
