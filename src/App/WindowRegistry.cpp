#include "App/WindowRegistry.h"

#include <QLayout>
#include <QTimer>

#include "Platform/Allocator.h"
#include "UI/Kit/CloseKeys.h"
#include "UI/Kit/WindowFit.h"

namespace quavel {

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {
    // Once the windows closing together are gone, what they freed goes back
    // to the system.
    auto* giveBack = new QTimer(this);
    giveBack->setSingleShot(true);
    giveBack->setInterval(0);
    connect(giveBack, &QTimer::timeout, this, [] { Allocator::giveBackFree(); });
    connect(this, &WindowRegistry::windowCreated, giveBack, [giveBack](const QString&, QWidget* w) {
        connect(w, &QObject::destroyed, giveBack, qOverload<>(&QTimer::start));
    });
}

WindowRegistry::~WindowRegistry() {
    for (auto& [id, w] : windows_) delete w.data();
}

void WindowRegistry::add(Scene scene) {
    const std::string id = scene.id;
    if (!scenes_.count(id)) order_.push_back(id);
    scenes_[id] = std::move(scene);
}

std::vector<std::string> WindowRegistry::ids() const { return order_; }

QWidget* WindowRegistry::window(const std::string& id) const {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* WindowRegistry::open(const std::string& id) {
    if (QWidget* existing = window(id)) {
        if (existing->isMinimized()) existing->showNormal();
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    const auto it = scenes_.find(id);
    if (it == scenes_.end()) return nullptr;
    const Scene& scene = it->second;
    QWidget* w = scene.make();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QString::fromStdString(id));
    if (scene.title) w->setWindowTitle(scene.title());
    if (scene.fitsContent) {
        // The window is exactly as large as its content and cannot be resized.
        if (w->layout()) w->layout()->setSizeConstraint(QLayout::SetFixedSize);
        w->setFixedSize(w->sizeHint());
    }
    // On the screen, minimums included, whatever its designed size.
    WindowFit::open(w, scene.defaultSize);
    // Ctrl+W closes every window; Escape every one but the main window.
    CloseKeys::attach(w, id != "main");
    windows_[id] = w;
    emit windowCreated(QString::fromStdString(id), w);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

}  // namespace quavel
