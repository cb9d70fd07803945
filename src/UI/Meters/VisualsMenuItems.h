#pragma once
// The meters' items of the View menu: the VU colour and 0 VU reference
// pickers, then the spectrum analyser and cassette switches. They read and
// write those four settings (MeterKeys) and nothing else. Main thread.

#include <QObject>

class QAction;
class QMenu;

namespace quavel {

class Settings;

class VisualsMenuItems : public QObject {
    Q_OBJECT
public:
    // Appends the items to `menu`; they show the stored values each time it opens.
    VisualsMenuItems(QMenu* menu, Settings& settings, QObject* parent = nullptr);

    QMenu* themeMenu() const { return themes_; }
    QMenu* referenceMenu() const { return references_; }
    QAction* spectrumAction() const { return spectrum_; }
    QAction* cassetteAction() const { return cassette_; }

    // Marks the stored choices.
    void refresh();

    // The six 0 VU references in dBFS, in menu order.
    static constexpr double references[] = {-20, -18, -14, -12, -9, -6};

private:
    Settings& settings_;
    QMenu* themes_ = nullptr;
    QMenu* references_ = nullptr;
    QAction* spectrum_ = nullptr;
    QAction* cassette_ = nullptr;
};

}  // namespace quavel
