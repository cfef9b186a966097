/*
 * Builds one message box on the first ask() and reuses it for every later one, so a repeated
 * request to quit never stacks windows. Each ask() refreshes the text through update() and brings
 * the box forward; a button click leaves as one of two signals, and acting on it is up to whoever
 * is connected.
 */
#include "app/UnsavedChangesQuit.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavril {

const QString UnsavedChangesQuit::title = QStringLiteral("Cambios sin guardar");
const QString UnsavedChangesQuit::text = QStringLiteral("Hay cambios que Tavrilon no ha podido guardar.");
const QString UnsavedChangesQuit::keepTryingLabel = QStringLiteral("Seguir intentándolo");
const QString UnsavedChangesQuit::quitLabel = QStringLiteral("Salir sin guardar");

QString UnsavedChangesQuit::details(const QString& unsaved) {
    return unsaved + QStringLiteral("\n\nSi sales ahora, se perderán.");
}

UnsavedChangesQuit::UnsavedChangesQuit(QObject* parent)
    : QObject(parent) {}

// Defined here because deleting the box needs the complete QMessageBox, which the header only
// declares.
UnsavedChangesQuit::~UnsavedChangesQuit() = default;

void UnsavedChangesQuit::ask(const QString& unsaved) {
    if (!m_box) {
        m_box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text);
        m_box->setObjectName(QStringLiteral("unsavedChangesQuit"));
        m_box->setWindowModality(Qt::NonModal);
        m_box->setAccessibleName(title);
        m_keepTrying = m_box->addButton(keepTryingLabel, QMessageBox::RejectRole);
        m_keepTrying->setObjectName(QStringLiteral("keepTrying"));
        m_keepTrying->setAccessibleName(keepTryingLabel);
        m_quit = m_box->addButton(quitLabel, QMessageBox::DestructiveRole);
        m_quit->setObjectName(QStringLiteral("quitWithoutSaving"));
        m_quit->setAccessibleName(quitLabel);
        // The harmless answer is the one Return, Escape and closing the window give.
        m_box->setDefaultButton(m_keepTrying);
        m_box->setEscapeButton(m_keepTrying);
        // Connected once, with the box: connecting on each ask() would emit the signal several
        // times per click.
        connect(m_box.get(), &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
            if (button == m_quit) {
                emit quitWithoutSaving();
            } else {
                emit keepTrying();
            }
        });
    }
    update(unsaved);
    // The box is reused, so focus may still be on the quit button from last time.
    m_keepTrying->setFocus();
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
}

void UnsavedChangesQuit::update(const QString& unsaved) {
    if (!m_box) {
        return;
    }
    m_box->setInformativeText(details(unsaved));
    m_box->setAccessibleDescription(text + u' ' + details(unsaved));
}

void UnsavedChangesQuit::close() {
    if (m_box) {
        // Hiding emits neither signal and keeps the box and its buttons for the next ask().
        m_box->hide();
    }
}

bool UnsavedChangesQuit::isVisible() const {
    return m_box && m_box->isVisible();
}

} // namespace tavril
