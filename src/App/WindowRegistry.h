#pragma once
// The program's windows, one per identifier ("main", "player-full", …).
// Opening an identifier whose window is open brings that window forward;
// otherwise its scene makes a new one. A closed window is destroyed, and the
// next open makes a new one. Main thread.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quavel {

struct Scene {
    std::string id;
    std::function<QString()> title;  // read when the window is made
    // Default size, scaled down to the screen where it does not fit; ignored
    // when the window follows its content's size.
    QSize defaultSize;
    bool fitsContent = false;
    // Makes the top-level window (its minimum size is the content's).
    std::function<QWidget*()> make;
};

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    void add(Scene scene);
    bool has(const std::string& id) const { return scenes_.count(id) != 0; }
    std::vector<std::string> ids() const;

    // Shows the identifier's window, made anew when none is open, and brings
    // it to the front. Returns it (null for an unknown identifier).
    QWidget* open(const std::string& id);
    // The identifier's open window, or null.
    QWidget* window(const std::string& id) const;

signals:
    // A new window of the identifier was made and is about to be shown.
    void windowCreated(const QString& id, QWidget* window);

private:
    std::map<std::string, Scene> scenes_;
    std::vector<std::string> order_;
    std::map<std::string, QPointer<QWidget>> windows_;
};

}  // namespace quavel
