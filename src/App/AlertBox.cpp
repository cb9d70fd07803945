/*
 * Builds the message box on the stack and runs it in a nested event loop, so the caller waits
 * while the program's events go on.
 */
#include "App/AlertBox.h"

#include <QMessageBox>

namespace quavel::AlertBox {

void show(const std::string& title, const std::string& text, const std::string& button) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quavel"), QString::fromStdString(title));
    // Keeps a title holding "<" or "&" literal instead of letting Qt detect rich text in it.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(text));
    box.addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace quavel::AlertBox
