#pragma once

#include "app/controller/InstalledApplications.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lark {

class DisabledAppsStore;

// The icon an application's desktop entry names: a theme icon, or an image file given by its full
// path; the generic application icon when there is none.
QIcon applicationIcon(const QString& iconValue);

// The window in which the user picks applications for the disabled-apps list: the installed
// applications of the applications folders (read in the background), several at once, and "Browse…"
// for a desktop entry elsewhere. A search shows the rows that match, and only those stay chosen.
// Entries are read as the disabled-apps list reads them; nothing is ever run. "Disable Dictation Key"
// adds the chosen ones and closes the window; Escape or "Cancel" closes it without a change.
class AppChooser : public QWidget {
    Q_OBJECT

public:
    AppChooser(DisabledAppsStore& store, QStringList folders, QWidget* parent = nullptr);

    // Lists these .desktop files too, chosen; files that are no application entry are skipped.
    void addDesktopFiles(const QStringList& paths);
    // The .desktop files of the chosen rows, in list order.
    QStringList chosenFiles() const;
    // Adds the chosen applications to the list and closes the window.
    void confirm();
    bool isLoaded() const { return loaded_; }

signals:
    // The installed applications are listed.
    void loaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void listApplications(QList<InstalledApplication> applications);
    void addRow(const InstalledApplication& application, bool chosen);
    void filter(const QString& text);
    void refreshButtons();
    void browse();

    DisabledAppsStore& store_;
    QStringList folders_;
    bool loaded_ = false;
    QLabel* status_;
    QLineEdit* search_;
    QListWidget* list_;
    QPushButton* confirm_;
};

} // namespace lark
