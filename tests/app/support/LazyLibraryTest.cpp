/*
 * Checks that loading a library at run time is all or nothing: either both requested functions are
 * found and callable, or both pointers stay null. Each row also fixes what reaches the log, from a
 * single line to silence.
 */
#include "support/LazyLibrary.h"

#include "core/LogCapture.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

// zlib stands in for the libraries loaded at run time: it is on every machine that runs Qt.
using VersionFunction = const char* (*)();
using AdlerFunction = unsigned long (*)(unsigned long, const unsigned char*, unsigned);

// A null what asks for a quiet failure. logged is the start of the one expected line, and empty
// means that nothing may be logged.
struct LoadCase {
    const char* label;
    QString library;
    const char* secondSymbol;
    const char* what;
    bool loads;
    QString logged;
};

class LazyLibraryTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LazyLibraryTest, FindsEveryFunctionOrLeavesEverySlotNull) {
    const LoadCase& c = GetParam();
    VersionFunction version = nullptr;
    AdlerFunction adler = nullptr;
    // Must exist before the load, or its messages would be missed.
    testing::LogCapture log;

    const bool loaded = loadLibrary(
        c.library, 1, {librarySymbol(version, "zlibVersion"), librarySymbol(adler, c.secondSymbol)}, c.what);

    EXPECT_EQ(loaded, c.loads);
    // In the missing-function rows zlibVersion does exist, yet its pointer must be null as well.
    EXPECT_EQ(version != nullptr, c.loads);
    EXPECT_EQ(adler != nullptr, c.loads);
    if (c.loads) {
        // Calling through the pointers shows that each holds the right function: an Adler-32 over
        // no data gives the initial value 1.
        EXPECT_EQ(QByteArray(version()).left(2), QByteArrayLiteral("1."));
        EXPECT_EQ(adler(1, nullptr, 0), 1UL);
    }
    if (c.logged.isEmpty()) {
        EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.joined());
    } else {
        ASSERT_EQ(log.lines().size(), 1) << qPrintable(log.joined());
        // Compares only the beginning, because the missing-library message goes on after its
        // colon.
        EXPECT_TRUE(log.lines().first().startsWith(c.logged)) << qPrintable(log.joined());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyLibraryTest,
    ::testing::Values(
        LoadCase{"Complete", QStringLiteral("z"), "adler32", "zlib", true, {}},
        LoadCase{"MissingFunction", QStringLiteral("z"), "tavril_no_such_function", "zlib", false,
                 QStringLiteral("Tavrilon: la zlib instalada no tiene las funciones esperadas")},
        LoadCase{
            "MissingFunctionQuietly", QStringLiteral("z"), "tavril_no_such_function", nullptr, false, {}},
        LoadCase{"MissingLibrary", QStringLiteral("tavril-no-such-library"), "adler32", "zlib", false,
                 QStringLiteral("Tavrilon: no se pudo cargar zlib: ")},
        LoadCase{"MissingLibraryQuietly",
                 QStringLiteral("tavril-no-such-library"),
                 "adler32",
                 nullptr,
                 false,
                 {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tavril
