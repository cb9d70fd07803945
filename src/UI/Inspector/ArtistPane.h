#pragma once
// The drawer's artist tab: the artist sheet (photo placeholder, kind, name,
// facts, genres, members, groups, biography, links) beside the albums of the
// library that belong to the artist, which are shown also when no sheet is
// found. Each load carries a number, so an answer for a name the pane no
// longer shows is dropped. Main thread.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "Info/ArtistInfo.h"
#include "Info/InfoResult.h"
#include "UI/Inspector/DrawerSources.h"

class QVBoxLayout;

namespace quavel {

class ArtistPane : public QWidget {
    Q_OBJECT
public:
    ArtistPane(std::string name, DrawerSources sources, QWidget* parent = nullptr);

    const std::string& name() const { return name_; }
    const std::optional<InfoResult<ArtistInfo>>& result() const { return result_; }
    // Looks the name up (again), showing the loading state first.
    void setName(std::string name);
    // Redraws from the result and the library now (after a library change).
    void rebuild();

private:
    void load();
    QWidget* found(const ArtistInfo& info);
    QWidget* missing(const std::string& message);

    std::string name_;
    DrawerSources sources_;
    std::optional<InfoResult<ArtistInfo>> result_;
    uint64_t generation_ = 0;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace quavel
