#include "features/reports/ReportsWindow.h"

#include "platform/PortalFileChooser.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <utility>

#include <memory>

namespace tavril {

namespace {

// The words of the save dialog's type column. Qt's own come from a catalogue its Spanish translation lacks
// (a folder read "Folder"); the dialog lists folders and CSV files only.
class SpanishFileTypes final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) {
            return QStringLiteral("Unidad");
        }
        if (info.isDir()) {
            return QStringLiteral("Carpeta");
        }
        if (info.isFile()) {
            const QString suffix = info.suffix().toUpper();
            return suffix.isEmpty() ? QStringLiteral("Archivo") : QStringLiteral("Archivo ") + suffix;
        }
        return QStringLiteral("Enlace");
    }
};

// The save dialog's size and date columns in Spanish whatever the system's locale (under LANG=C Qt writes
// "18 Dec 2026"): the file model formats them with the system's locale, the rest of the dialog is Spanish.
class SpanishFileDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == dateColumn) {
                return m_spanish.toString(files->lastModified(source), QLocale::ShortFormat);
            }
            if (index.column() == sizeColumn && !files->isDir(source)) {
                return m_spanish.formattedDataSize(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QLocale m_spanish{QLocale::Spanish, QLocale::Spain};
};

// Every column's header whole ("Última modificación" is long), in a dialog wide enough to show them all side
// by side, with room for the scroll bar a full folder brings.
void fitHeaders(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>();
    if (!tree) {
        return;
    }
    if (dialog.layout()) {
        dialog.layout()->activate();
    }
    QHeaderView* header = tree->header();
    int columns = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (!header->isSectionHidden(section)) {
            header->resizeSection(
                section, std::max(header->sectionSize(section), header->sectionSizeHint(section) + 12));
            columns += header->sectionSize(section);
        }
    }
    const int room = tree->viewport()->width() - tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
    if (columns > room) {
        dialog.resize(dialog.width() + columns - room, dialog.height());
    }
}

// The save dialog of "Exportar CSV" where the desktop offers none of its own, over the reports window and
// blocking only it. Qt's widget dialog rather than Qt Quick's: the Quick one needs a QML module many desktops
// lack, and without it the button silently did nothing. The dialog goes with the presenter.
QFileDialog* askWhereToExport(QQuickView& window, ReportsPresenter* presenter, const QString& folder,
                              const QString& fileName) {
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Exportar CSV"), folder);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // Every word in Spanish, whatever Qt's catalogue holds.
    auto* types = new SpanishFileTypes;
    dialog->setIconProvider(types);
    QObject::connect(dialog, &QObject::destroyed, [types] { delete types; });
    dialog->setProxyModel(new SpanishFileDetails(dialog));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Guardar en:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Guardar"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    dialog->selectFile(QDir(folder).filePath(fileName));
    dialog->winId();
    dialog->windowHandle()->setTransientParent(&window);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(presenter, &QObject::destroyed, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QFileDialog::fileSelected, presenter,
                     [presenter](const QString& path) { presenter->exportToPath(path); });
    dialog->open();
    fitHeaders(*dialog);
    return dialog;
}

} // namespace

ReportsPresenter* loadReportsWindow(QQuickView& window, const ReportsContext& context,
                                    const QDBusConnection& desktopBus) {
    auto* presenter = new ReportsPresenter(context, &window);
    presenter->setObjectName(QStringLiteral("reportsPresenter"));
    auto follow = [presenter, &window] {
        const QWindow::Visibility visibility = window.visibility();
        presenter->setActive(visibility != QWindow::Hidden && visibility != QWindow::Minimized);
    };
    QObject::connect(&window, &QWindow::visibilityChanged, presenter, follow);
    follow();
    // One dialog at a time: a second click brings the open one forward. The desktop's own dialog where its
    // portal offers one; ours where none runs or it cannot show its dialog.
    auto dialog = std::make_shared<QPointer<QFileDialog>>();
    auto* portal = new PortalFileChooser(desktopBus, presenter);
    auto wanted = std::make_shared<std::pair<QString, QString>>();
    QObject::connect(portal, &PortalFileChooser::chosen, presenter,
                     [presenter](const QString& path) { presenter->exportToPath(path); });
    QObject::connect(portal, &PortalFileChooser::unavailable, presenter,
                     [presenter, &window, dialog, wanted] {
                         if (!*dialog) {
                             *dialog = askWhereToExport(window, presenter, wanted->first, wanted->second);
                         }
                     });
    QObject::connect(
        presenter, &ReportsPresenter::exportFileWanted, &window,
        [presenter, &window, dialog, portal, wanted](const QString& folder, const QString& fileName) {
            if (*dialog) {
                (*dialog)->raise();
                (*dialog)->activateWindow();
                return;
            }
            if (portal->isBusy()) {
                return;
            }
            *wanted = {folder, fileName};
            if (portal->saveFile(&window, QStringLiteral("Exportar CSV"), folder, fileName,
                                 QStringLiteral("CSV"), QStringLiteral("*.csv"))) {
                return;
            }
            *dialog = askWhereToExport(window, presenter, folder, fileName);
        });

    auto* component = new QQmlComponent(window.engine(), &window);
    component->setData("import Tavrilon\nReportsView {}\n",
                       QUrl(QStringLiteral("qrc:/tavrilon/Reports.qml")));
    QObject* root = component->createWithInitialProperties(
        {{QStringLiteral("presenter"), QVariant::fromValue(presenter)}}, window.rootContext());
    if (!root) {
        qWarning().noquote() << "The reports view could not be built:" << component->errorString();
        return presenter;
    }
    window.setContent(QUrl(), component, root);
    return presenter;
}

} // namespace tavril
