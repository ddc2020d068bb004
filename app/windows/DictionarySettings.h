#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lark {

class VocabularyStore;
class WindowOpeners;

// The settings' Dictionary tab: how many entries the dictionary holds, and the way to the main
// window's dictionary editor ("Open Dictionary…", which Return also presses). Main thread only.
class DictionarySettings : public QWidget {
    Q_OBJECT

public:
    // `synced`: the dictionary reaches the user's other devices (a sync folder is set up).
    DictionarySettings(VocabularyStore& vocabulary, WindowOpeners& windows, bool synced,
                       QWidget* parent = nullptr);

    // "12 vocabulary entries, synced across your devices." (or "…, kept on this computer." without a
    // sync folder) or "Your dictionary is empty."
    static QString countLine(qsizetype count, bool synced);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void openDictionary();

    VocabularyStore& vocabulary_;
    WindowOpeners& windows_;
    bool synced_;
    QLabel* count_;
    QPushButton* open_;
};

} // namespace lark
