/*
 * Starts the QML test runner. Its setup object loads the fonts once the application exists, then
 * gives each engine the module path and a fake session type that tests create and drive from QML.
 */
#include "helpers/SessionSource.h"
#include "theme/BundledFonts.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)

namespace {

// A session whose revision and unlock answer the QML tests control.
class QmlFakeSession : public norvi::SessionSource
{
    Q_OBJECT
public:
    using SessionSource::SessionSource;
    int revision() const override { return m_revision; }
    QCoro::Task<norvi::UnlockVerdict> unlock(QString) override { co_return norvi::UnlockVerdict::allowed; }

    Q_INVOKABLE void bumpRevision()
    {
        ++m_revision;
        Q_EMIT changed();
    }
    // The revision stays as it was, so a test can tell code that compares revisions from code that
    // reacts to every signal.
    Q_INVOKABLE void notifyWithoutRevision() { Q_EMIT changed(); }

private:
    int m_revision = 1;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        // The settings have no file here; the tests only switch the language.
        QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.warning=false"));
        norvi::loadBundledFonts();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterType<QmlFakeSession>("Norvi.UiTest", 1, 0, "FakeSession");
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(norvi_ui, Setup)

#include "QmlTestMain.moc"
