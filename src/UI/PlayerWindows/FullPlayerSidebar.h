#pragma once
// The full player's sidebar: the product name, the five main sections, the
// five smart lists and the settings row. Rows are highlighted by their key;
// a click on any row, the highlighted one too, reports its key. It never
// follows the player's status. Main thread.

#include <QAbstractButton>

#include <string>
#include <vector>

namespace quavel {

class FullPlayerSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;

    struct Row {
        const char* key;
        const char* title;
        bool translated;
        const char* symbol;
        bool smart;  // in the smart lists' group
    };
    // "now", "library", "albums", "artists", "tracks", then "fav", "recent",
    // "most", "80s" and "hires", in display order.
    static const std::vector<Row>& rows();

    explicit FullPlayerSidebar(QWidget* parent = nullptr);

    void setSection(const std::string& key);
    const std::string& section() const { return section_; }
    QAbstractButton* row(const std::string& key) const;
    QAbstractButton* settingsRow() const { return settings_; }
    // The row's shown title.
    QString rowTitle(const std::string& key) const;

signals:
    void chosen(const QString& key);
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string section_ = "now";
    std::vector<std::pair<std::string, QAbstractButton*>> buttons_;
    QAbstractButton* settings_ = nullptr;
};

}  // namespace quavel
