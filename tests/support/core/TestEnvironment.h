#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tavril::testing {

// Points HOME and the XDG folders at a fresh temporary folder for the whole test process, so no test reads
// or writes the real user's files. Build it before the Qt application object.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString root() const { return m_root.path(); }
    static TestEnvironment* instance();

private:
    QTemporaryDir m_root;
};

} // namespace tavril::testing
