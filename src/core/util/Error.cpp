/*
 * Rethrows a stored exception so that the catch clauses sort it by type, Error before its base
 * std::exception.
 */
#include "util/Error.h"

namespace tavril {

QString describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error inesperado.");
    }
}

} // namespace tavril
