#include "support/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavril {

namespace {

// Installed after Qt's catalogues, so it is asked first: it answers for the Ctrl key's name only and
// leaves every other text to them.
class KeyNameTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (context && sourceText && qstrcmp(context, "QShortcut") == 0 && qstrcmp(sourceText, "Ctrl") == 0) {
            return QStringLiteral("Ctrl");
        }
        return {};
    }

    bool isEmpty() const override { return false; }
};

} // namespace

void loadQtTranslations(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_es", "qtdeclarative_es"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalogue), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
    QCoreApplication::installTranslator(new KeyNameTranslator(&app));
}

} // namespace tavril
