#pragma once
// One output as a card: a square tile with the device's picture (DeviceLook's
// symbol in the page gradient), its name, a detail line, the maker's label
// when known, and the state mark (a spinner while busy, "ACTIVO" while in
// use). The whole card is one button; it never changes its own state.
// Main thread.

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <string>

namespace quavel {

struct DeviceCardFields {
    std::string key;        // identity among the cards of a group
    std::string name;
    std::string detail;
    std::string lookText;   // the text the picture and the label are guessed from
    std::string transport;
    bool active = false;
    bool busy = false;
    bool enabled = true;
    bool operator==(const DeviceCardFields&) const = default;
};

class DeviceCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTile = 50;

    DeviceCard(DeviceCardFields fields, std::function<void()> action, QWidget* parent = nullptr);

    void setFields(const DeviceCardFields& fields);
    const DeviceCardFields& fields() const { return fields_; }
    // What the tile shows and the label under the detail (empty: none).
    std::string symbol() const;
    std::string brand() const;
    bool hovered() const { return hover_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    DeviceCardFields fields_;
    std::function<void()> action_;
    bool hover_ = false;
};

}  // namespace quavel
