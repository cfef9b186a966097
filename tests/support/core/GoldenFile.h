#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tavril::testing {

// The bytes of a golden file in the test folder's data/ folder (TAVRILON_TEST_DATA); empty when missing, so a
// comparison fails with the expected text visible.
inline QByteArray readGolden(const QString& dataFolder, const QString& name) {
    QFile file(dataFolder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// A JSON text as a value (objects and arrays only; undefined when it does not parse), for feeding fromJson
// in tests.
inline QJsonValue jsonValue(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isNull()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace tavril::testing
