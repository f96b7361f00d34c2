#include "integration/MessageBoxMoveAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace corvandle::integration {

namespace {

// A button's "&" marks a keyboard shortcut; the texts mean the character itself.
QString buttonText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

void prepare(QMessageBox& box, const QString& title, const QString& text)
{
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(text);
    // The texts carry paths and system messages: never read as markup. The
    // box's own text format does not reach its informative text's label.
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(64, 64));
}

int runInFront(QMessageBox& box)
{
    box.show();
    box.raise();
    box.activateWindow();
    return box.exec();
}

} // namespace

bool MessageBoxMoveAlerts::confirmMove(const MoveOffer& offer)
{
    QMessageBox box(QMessageBox::Information, QString(), QString());
    prepare(box, offer.title, offer.text);
    QPushButton* move = box.addButton(buttonText(offer.moveButton), QMessageBox::AcceptRole);
    box.addButton(buttonText(offer.laterButton), QMessageBox::RejectRole);
    box.setDefaultButton(move);
    runInFront(box);
    return box.clickedButton() == move;
}

void MessageBoxMoveAlerts::showMoveFailure(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), QString());
    prepare(box, title, text);
    box.addButton(QMessageBox::Ok);
    runInFront(box);
}

} // namespace corvandle::integration
