#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A folder field that takes no typing: the folder is chosen with the browse
// button's folder picker ("Select Directory"). Setting a different text, by
// program or by the picker, emits changed(); setting the same text does not.
class DirectoryEdit final : public QWidget
{
    Q_OBJECT

public:
    explicit DirectoryEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }

    // Opens the folder picker; a chosen folder becomes the text.
    void browse();

Q_SIGNALS:
    void changed();

private:
    QLineEdit *m_edit;
    QToolButton *m_browse;
};
