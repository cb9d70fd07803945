#pragma once
// The album page's technical strip: tiles for the formats, the best file's
// resolution and channels, the running time, the size on disk and the album
// gain, then where the album lives. Main thread.

#include <QWidget>

#include <optional>
#include <string>

#include "Records/Album.h"

namespace quavel {

class AlbumTechStrip : public QWidget {
    Q_OBJECT
public:
    AlbumTechStrip(const Album& album, const std::optional<std::string>& remoteName, QWidget* parent = nullptr);
    // "TITLE=value" per tile, in order, and the location text ("" without one).
    QStringList tileTexts() const;
    QString locationText() const { return location_; }

private:
    QStringList tiles_;
    QString location_;
};

}  // namespace quavel
