#pragma once
// The grouped form every settings pane is drawn as: a rounded panel of rows on
// the window background, inside a vertical scroll area so a long pane never
// gets squeezed. A row's explanation is a note in the caption size and the
// secondary colour directly below its control; a warning is a note in the
// warning colour. Colours are read on paint and on a change of appearance.
// Main thread.

#include <QLabel>
#include <QScrollArea>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace quavel {

class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // A control on a row of its own (a toggle, a button row, a section).
    QWidget* addRow(QWidget* row);
    // A row of nested widgets, laid out by the caller.
    QHBoxLayout* addRowLayout();
    // A label on the left and the control on the right.
    QWidget* addLabelled(const QString& label, QWidget* control);
    // A label and a value text; returns the value's label.
    QLabel* addValue(const QString& label, const QString& value);
    // The explanation of the row above it.
    QLabel* addNote(const QString& text);
    // A warning under the row above it.
    QLabel* addWarning(const QString& text);
    // Ends the form: what follows stays at the top.
    void finish();

    QVBoxLayout* rows() { return rows_; }

    // Label styles shared by the panes.
    static QLabel* note(const QString& text, QWidget* parent = nullptr);
    static QLabel* warning(const QString& text, QWidget* parent = nullptr);

private:
    QWidget* panel_;
    QVBoxLayout* rows_;
};

}  // namespace quavel
