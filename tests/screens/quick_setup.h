#pragma once

// How the screens' Quick Tests start: the Basic style, the compiled QML modules, and one fixture
// object the tests reach as a singleton of their own test module.
#include "platform/secret_store.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>
#include <memory>
#include <vector>

namespace quillora::test {

class QuickSetup : public QObject
{
    Q_OBJECT

public:
    QuickSetup(const char *uri, const char *name)
        : m_uri(uri)
        , m_name(name)
    {
    }

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // One fixture per test file's engine, kept until the last file has run.
        m_fixtures.emplace_back(makeFixture());
        qmlRegisterSingletonInstance(m_uri, 1, 0, m_name, m_fixtures.back().get());
        // The sandbox has no keyring: its one warning comes now, before any test watches.
        QCoro::waitFor(SecretStore::shared().load());
    }
    void cleanupTestCase() { m_fixtures.clear(); }

protected:
    virtual QObject *makeFixture() = 0;

private:
    const char *m_uri;
    const char *m_name;
    std::vector<std::unique_ptr<QObject>> m_fixtures;
};

} // namespace quillora::test

// The main of a Quick Test whose files reach one `Fixture`, made with these arguments, as the
// singleton `singleton` of the module `uri`:
//   QUILLORA_QUICK_TEST_MAIN(tst_foo_quick, "Quillora.FooTest", "Fixture",
//   quillora::test::FooFixture)
#define QUILLORA_QUICK_TEST_MAIN(name, uri, singleton, Fixture, ...)                               \
    namespace {                                                                                    \
    class name##_Setup : public quillora::test::QuickSetup                                         \
    {                                                                                              \
    public:                                                                                        \
        name##_Setup()                                                                             \
            : QuickSetup(uri, singleton)                                                           \
        {                                                                                          \
        }                                                                                          \
                                                                                                   \
    protected:                                                                                     \
        QObject *makeFixture() override { return new Fixture(__VA_ARGS__); }                       \
    };                                                                                             \
    }                                                                                              \
    QUICK_TEST_MAIN_WITH_SETUP(name, name##_Setup)
