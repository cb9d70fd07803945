#pragma once
// The "Acerca del creador" window's content: a dark scrolling page of cards
// presenting the maker and what Quavel stands for (header, four sections,
// three pillars, the roadmap) and a footer with the version and a link to the
// maker's web site. Static: built from constants and the version. Main thread.

#include <QScrollArea>
#include <QString>

namespace quavel {

class AboutCreatorView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 620;
    static constexpr int kMinHeight = 560;
    static constexpr int kColumnWidth = 760;

    // version and build as the program carries them; either may be empty.
    explicit AboutCreatorView(QString version, QString build, QWidget* parent = nullptr);

    // "Quavel <version> · build <build>".
    static QString versionText(const QString& version, const QString& build);

    QSize sizeHint() const override { return {kColumnWidth, 780}; }

    QWidget* column() const { return column_; }

private:
    QWidget* column_;
};

}  // namespace quavel
