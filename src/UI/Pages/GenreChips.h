#pragma once
// Up to six genres as small capsules in amber on copper, lower-cased, that
// wrap onto further rows when the width runs out. Nothing happens on a
// click. Main thread.

#include <QWidget>

#include <string>
#include <vector>

namespace quavel {

class GenreChips : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kMost = 6;

    explicit GenreChips(const std::vector<std::string>& genres, QWidget* parent = nullptr);
    // The chips' texts as shown.
    QStringList texts() const;
};

}  // namespace quavel
