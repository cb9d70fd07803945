#pragma once
// What each of the pages' own layouts keeps: its items in order, owned and
// deleted with it. The layouts differ only in where they place them. Main
// thread.

#include <QLayout>
#include <QList>

namespace quavel {

class ItemListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemListLayout() override {
        while (QLayoutItem* item = ItemListLayout::takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }

protected:
    // The height an item takes at `width`.
    static int heightAt(QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    QList<QLayoutItem*> items_;
};

}  // namespace quavel
