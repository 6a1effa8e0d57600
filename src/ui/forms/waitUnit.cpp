/*
 * Builds a small frameless, always-on-top tool window showing a wait label, centred over the main
 * window each time it is shown. A Cancel link and an Esc shortcut both emit cancelRequested, and
 * setCancellable shows and enables them together; both start off. The global _waitForm names the
 * first instance and is cleared only by that instance's destructor.
 */
#include "ui/forms/waitUnit.h"

#include "ui/forms/appearance.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

#include <algorithm>

T_waitForm *_waitForm = nullptr;

// Created without a Qt parent, so it is a separate top-level window not destroyed with the main
// window; m_mainWindow is used only to place it.
T_waitForm::T_waitForm(QWidget *mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Kept out of Qt's decision to quit when the last window closes, so this window alone never
    // keeps the application running or ends it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(237, 45);
    Appearance::fillBackground(this, QColor(0xC0, 0xC0, 0xC0)); // silver
    setAccessibleName(QStringLiteral("Please Wait"));

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("RightAdvPanel"));
    panel->setGeometry(0, 0, 237, 45);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(
        QStringLiteral("#RightAdvPanel { background: #9D93F7; border: 1px solid #9D93F7; }"));

    WaitStaticText = new QLabel(QStringLiteral("Please Wait ..."), panel);
    WaitStaticText->setObjectName(QStringLiteral("WaitStaticText"));
    WaitStaticText->setFont(Appearance::tahoma(11));
    // 75 pixels hold the text in Tahoma; a wider substitute font gets more room.
    WaitStaticText->adjustSize();
    WaitStaticText->setGeometry(87, 17, std::max(75, WaitStaticText->width()), 17);
    WaitStaticText->setStyleSheet(QStringLiteral("color: red; background: transparent;"));

    // Small and out of the way of the text: the window keeps its look, and
    // the link shows only while there is something to cancel.
    CancelLink = new QPushButton(QStringLiteral("Cancel"), panel);
    CancelLink->setObjectName(QStringLiteral("CancelLink"));
    CancelLink->setAccessibleName(QStringLiteral("Cancel search"));
    CancelLink->setToolTip(QStringLiteral("Cancel the search (Esc)"));
    CancelLink->setFlat(true);
    CancelLink->setCursor(Qt::PointingHandCursor);
    QFont linkFont = Appearance::tahoma(9);
    linkFont.setUnderline(true);
    CancelLink->setFont(linkFont);
    CancelLink->setStyleSheet(
        QStringLiteral("QPushButton { color: #800000; background: transparent; border: none; }"));
    CancelLink->adjustSize();
    // Bottom-right corner of the 237 by 45 panel, 4 pixels from the right edge and 2 from the
    // bottom, measured after adjustSize fixed its size.
    CancelLink->move(237 - CancelLink->width() - 4, 45 - CancelLink->height() - 2);
    CancelLink->hide();
    connect(CancelLink, &QPushButton::clicked, this, &T_waitForm::cancelRequested);

    // Disabled until setCancellable(true), so Esc does nothing while there is nothing to cancel.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &T_waitForm::cancelRequested);

    if (!_waitForm)
        _waitForm = this;
}

void T_waitForm::setCancellable(bool cancellable)
{
    CancelLink->setVisible(cancellable);
    m_escape->setEnabled(cancellable);
}

T_waitForm::~T_waitForm()
{
    if (_waitForm == this)
        _waitForm = nullptr;
}

void T_waitForm::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void T_waitForm::FormShow()
{
    if (m_mainWindow) {
        const QRect area = m_mainWindow->frameGeometry();
        // Centres this window on the main window's frame, title bar included; without a main
        // window it stays where it is.
        move(area.center() - rect().center());
    }
    raise();
}
