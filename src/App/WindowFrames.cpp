/*
 * Keeps window frames in one settings value, a JSON object keyed by window identifier. keep
 * applies the stored entry and then watches the window; later moves, resizes and state changes
 * pass through eventFilter to note, which writes them back. The identifier travels on the window
 * as a dynamic property, so one filter object serves all windows.
 */
#include "App/WindowFrames.h"

#include <QEvent>
#include <QWidget>

#include "Platform/Settings.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Shell/ShellKeys.h"

namespace quavel {

namespace {

constexpr const char* kId = "quavel.frameId";

bool fixedSize(const QWidget* window) { return window->minimumSize() == window->maximumSize(); }

}  // namespace

WindowFrames::WindowFrames(Settings& settings, QObject* parent) : QObject(parent), settings_(settings) {}

WindowFrames::Kept WindowFrames::kept(const QString& id) const {
    Kept k;
    const Json all = ShellKeys::windowFrames.read(settings_);
    if (!all.is_object()) return k;
    const auto it = all.find(id.toStdString());
    if (it == all.end() || !it->is_object()) return k;
    const Json& entry = *it;
    if (const auto f = entry.find("frame"); f != entry.end() && f->is_array() && f->size() == 4) {
        // The stored value may hold anything, so one element that is not an integer drops the
        // whole frame before get<int> is reached. An empty rectangle, such as [10, 20, 0, 400], is
        // dropped too; `maximized` is still read.
        bool numbers = true;
        for (const Json& v : *f) numbers = numbers && v.is_number_integer();
        if (numbers) {
            const QRect r((*f)[0].get<int>(), (*f)[1].get<int>(), (*f)[2].get<int>(), (*f)[3].get<int>());
            if (!r.isEmpty()) k.geometry = r;
        }
    }
    if (const auto m = entry.find("maximized"); m != entry.end() && m->is_boolean()) k.maximized = m->get<bool>();
    return k;
}

void WindowFrames::keep(const QString& id, QWidget* window) {
    if (fixedSize(window)) return;
    window->setProperty(kId, id);
    // Applied before the filter goes on, so restoring does not come back through note. A kept 600
    // by 400 with a minimum of 800 by 300 opens at 800 by 400.
    const Kept k = kept(id);
    // Never below the content's minimum: a frame kept by an older build may be smaller.
    if (k.geometry)
        WindowFit::restore(window, QRect(k.geometry->topLeft(), k.geometry->size().expandedTo(window->minimumSize())));
    if (k.maximized) window->setWindowState(window->windowState() | Qt::WindowMaximized);
    window->installEventFilter(this);
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // The cast holds because keep installs the filter on widgets only.
        note(static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    return false;
}

void WindowFrames::note(QWidget* window) {
    // What the window shows on screen as the user left it: not while it is
    // being made or taken down, and minimising keeps what it was before.
    if (!window->isVisible() || window->isMinimized()) return;
    const std::string id = window->property(kId).toString().toStdString();
    const bool maximized = window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    ShellKeys::windowFrames.update(settings_, [&](const std::optional<Json>& stored) {
        // Starts from what is stored, so other windows' entries survive; a value that is not an
        // object is replaced.
        Json all = stored && stored->is_object() ? *stored : Json::object();
        Json entry = all.contains(id) && all[id].is_object() ? all[id] : Json::object();
        entry["maximized"] = maximized;
        // While maximised or full screen, the last normal frame stays stored.
        if (!maximized) {
            const QRect g = window->geometry();
            entry["frame"] = Json::array({g.x(), g.y(), g.width(), g.height()});
        }
        all[id] = entry;
        return all;
    });
}

}  // namespace quavel
