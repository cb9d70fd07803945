#pragma once
// The home page's header: "Inicio · " and today's date as a caption, and the
// greeting of the hour with the user's first name in the page gradient. On a
// page too narrow for the greeting the name goes to a second line, and the
// greeting is drawn smaller (down to half its size) where a line is still
// too long. Main thread.

#include <QDateTime>
#include <QWidget>

#include <string>

namespace quavel {

class Eyebrow;

class HomeHeader : public QWidget {
    Q_OBJECT
public:
    explicit HomeHeader(QWidget* parent = nullptr);

    // The untranslated salutation of an hour (0–23).
    static const char* salutation(int hour);
    // The first word of a full name (runs between spaces); "" for a blank one.
    static std::string firstName(const std::string& fullName);
    // The current user's full name from the account database; "" when none.
    static std::string fullName();
    // "miércoles, 10 de diciembre" in the session's language.
    static QString dateText(const QDate& date);

    // Sets the texts for a moment and a full name.
    void setMoment(const QDateTime& now, const std::string& fullName);
    QString caption() const;
    // The salutation as shown (with ", " when a name follows) and the name.
    const QString& salutationText() const { return salutation_; }
    const QString& nameText() const { return name_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The greeting's lines at a width: one (salutation and name) or two.
    int greetingLines(int width) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The greeting's font at a width.
    QFont fittedFont(int width) const;

    Eyebrow* eyebrow_;
    QString salutation_, name_;
};

}  // namespace quavel
