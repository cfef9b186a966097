#include "features/reports/charts/ChartSeries.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QVariantList>

namespace tavril {

namespace {

Q_LOGGING_CATEGORY(chartsLog, "tavrilon.charts")

QMetaMethod method(const QObject* object, const char* signature) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(signature);
    if (index < 0) {
        qCWarning(chartsLog, "Tavrilon: la serie %s no tiene el método %s", meta->className(), signature);
        return {};
    }
    return meta->method(index);
}

bool isObjectPointer(const QMetaType& type) {
    return type.flags().testFlag(QMetaType::PointerToQObject);
}

// A method that hands back a slice or a bar set: its return type is named after the series' own classes,
// so the value is received under that name, into a plain QObject pointer.
template <typename... Args>
QObject* callForObject(QObject* target, const char* signature, const Args&... args) {
    const QMetaMethod found = method(target, signature);
    if (!found.isValid() || !isObjectPointer(found.returnMetaType())) {
        return nullptr;
    }
    QObject* result = nullptr;
    found.invoke(target, Qt::DirectConnection, QGenericReturnArgument(found.typeName(), &result), args...);
    return result;
}

} // namespace

ChartSeries::ChartSeries(QObject* series)
    : m_series(series) {}

int ChartSeries::count() const {
    return m_series ? m_series->property("count").toInt() : 0;
}

QObject* ChartSeries::at(int index) const {
    if (!m_series || index < 0 || index >= count()) {
        return nullptr;
    }
    return callForObject(m_series, "at(int)", Q_ARG(int, index));
}

void ChartSeries::truncate(int size) {
    if (!m_series || count() <= size) {
        return;
    }
    // Pie series remove a QPieSlice*, bar series a QBarSet*: the one remove taking a single object.
    QMetaMethod remove;
    const QMetaObject* meta = m_series->metaObject();
    for (int i = 0; i < meta->methodCount() && !remove.isValid(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.name() == "remove" && candidate.parameterCount() == 1 &&
            isObjectPointer(candidate.parameterMetaType(0))) {
            remove = candidate;
        }
    }
    if (!remove.isValid()) {
        qCWarning(chartsLog, "Tavrilon: la serie %s no sabe quitar elementos", meta->className());
        return;
    }
    const QByteArray type = remove.parameterTypeName(0);
    for (int shown = count(); shown > size; --shown) {
        QObject* last = at(shown - 1);
        if (!last ||
            !remove.invoke(m_series, Qt::DirectConnection, QGenericArgument(type.constData(), &last))) {
            return;
        }
    }
}

QObject* ChartSeries::appendSlice() {
    if (!m_series) {
        return nullptr;
    }
    QMetaObject::invokeMethod(m_series, "append", Qt::DirectConnection, Q_ARG(QString, QString()),
                              Q_ARG(double, 0.0));
    return at(count() - 1);
}

QObject* ChartSeries::insertBarSet(int index, const QList<double>& values) {
    if (!m_series) {
        return nullptr;
    }
    QVariantList list;
    list.reserve(values.size());
    for (const double value : values) {
        list.append(value);
    }
    // The set takes its values before it joins the series, so the chart lays the bars out once.
    return callForObject(m_series, "insert(int,QString,QVariantList)", Q_ARG(int, index),
                         Q_ARG(QString, QString()), Q_ARG(QVariantList, list));
}

void ChartSeries::replaceBarValue(QObject* set, int index, double value) {
    QMetaObject::invokeMethod(set, "replace", Qt::DirectConnection, Q_ARG(int, index), Q_ARG(double, value));
}

void ChartSeries::assign(QObject* object, const char* name, const QVariant& value) {
    if (object->property(name) != value) {
        object->setProperty(name, value);
    }
}

} // namespace tavril
