#pragma once

#include <QWidget>

#include <functional>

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
    // Goes back to the text before the last change, without emitting changed().
    void revert();

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }

    // Opens the folder picker; a chosen folder becomes the text.
    void browse();

    // Replaces the system's folder picker: called with the field, the picker's
    // title and the current folder, it returns the chosen folder or an empty
    // text for none. An empty function restores the system's picker.
    using FolderPicker =
        std::function<QString(QWidget *parent, const QString &title, const QString &start)>;
    static void setFolderPicker(FolderPicker picker);

Q_SIGNALS:
    void changed();

private:
    QLineEdit *m_edit;
    QToolButton *m_browse;
    QString m_previous;
};
