#pragma once

#include <QMetaType>
#include <QSize>
#include <QString>

// A push button painted into a grid cell.
struct ResultGridButton
{
    QString caption;
    QSize size;
};

// A progress bar painted into a grid cell, as it is to be drawn: the value is already clamped to
// the range, while the text keeps the true percentage (a value past the end reads "150%").
struct ResultGridBar
{
    int minimum = 0;
    int maximum = 100;
    int value = 0;
    QString text;
};

// The bar a cell shows for the integer in its text; text that is not a number counts as 0.
ResultGridBar resultGridBar(int minimum, int maximum, const QString &cellText);

Q_DECLARE_METATYPE(ResultGridButton)
Q_DECLARE_METATYPE(ResultGridBar)
