#pragma once
// A value a widget watches: every assignment announces itself, also when the
// new value equals the old one (views redraw on each, as they ask for).
// Main thread.

#include <QObject>

#include <utility>

namespace quavel {

class StateBoxSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Emitted before the new value is stored (as published values do).
    void willChange();
    // Emitted after it is stored.
    void changed();
};

template <class Value>
class StateBox : public StateBoxSignals {
public:
    explicit StateBox(Value initial, QObject* parent = nullptr) : StateBoxSignals(parent), value_(std::move(initial)) {}

    const Value& value() const { return value_; }
    void set(Value v) {
        emit willChange();
        value_ = std::move(v);
        emit changed();
    }

private:
    Value value_;
};

}  // namespace quavel
