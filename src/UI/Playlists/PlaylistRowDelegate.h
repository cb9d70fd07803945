#pragma once
// Draws one playlist entry: its number (the speaker symbol while its file
// plays), then either the title with artist · album, the format badge in its
// quality colour and the duration, or, for a file the library does not know,
// the file's name and "No disponible: <path>". Main thread.

#include <QStyledItemDelegate>

namespace quavel {

class PlaylistRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The file name of a path without its extension.
    static QString fileTitle(const std::string& path);
};

}  // namespace quavel
