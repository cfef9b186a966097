#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QMessageBox;
class QPushButton;

namespace tavril {

// The window that comes up when the user quits while changes of theirs could not be written, after one
// more attempt failed: it says what is unsaved and why, and offers "Seguir intentándolo" (the program stays
// and goes on writing them again; also Return and Escape, so a stray key loses nothing) and "Salir sin
// guardar". It does not block the program: the status item, the saves and their retries go on while it is
// up. A window of the platform's own, read by screen readers as an alert.
class UnsavedChangesQuit final : public QObject {
    Q_OBJECT
public:
    explicit UnsavedChangesQuit(QObject* parent = nullptr);
    ~UnsavedChangesQuit() override;

    // Shows the window with what waits (SaveMonitor's summary), or brings it to the front with the new text
    // when it is up.
    void ask(const QString& unsaved);
    // What waits changed while the window is up.
    void update(const QString& unsaved);
    void close();
    bool isVisible() const;

    // For tests: the window and its two buttons.
    QMessageBox* window() const { return m_box.get(); }
    QPushButton* keepTryingButton() const { return m_keepTrying; }
    QPushButton* quitButton() const { return m_quit; }

    static const QString title;
    static const QString text;
    static const QString keepTryingLabel;
    static const QString quitLabel;
    // The summary and what quitting now would do.
    static QString details(const QString& unsaved);

signals:
    void keepTrying();
    void quitWithoutSaving();

private:
    std::unique_ptr<QMessageBox> m_box;
    QPushButton* m_keepTrying = nullptr;
    QPushButton* m_quit = nullptr;
};

} // namespace tavril
