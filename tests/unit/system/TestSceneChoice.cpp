#include "system/SceneChoice.h"

#include <QHash>
#include <QTest>

using namespace norvi;

class TestSceneChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rendererFollowsTheMachine_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value pairs
        QTest::addColumn<bool>("renderNode");
        QTest::addColumn<bool>("software");
#ifdef Q_OS_LINUX
        QTest::newRow("a GPU") << QStringList() << true << false;
        QTest::newRow("no GPU") << QStringList() << false << true;
        QTest::newRow("OpenGL forced into software")
            << QStringList{"LIBGL_ALWAYS_SOFTWARE=1"} << true << true;
        QTest::newRow("OpenGL software switch off")
            << QStringList{"LIBGL_ALWAYS_SOFTWARE=0"} << true << false;
#elif defined(Q_OS_WIN)
        // "renderNode": a hardware Direct3D 11 device can be made.
        QTest::newRow("Direct3D 11 on the GPU") << QStringList() << true << false;
        QTest::newRow("no Direct3D 11 GPU") << QStringList() << false << true;
#else
        QTest::newRow("no GPU") << QStringList() << false << false;
#endif
        // The user's own choice of renderer is left to Qt.
        QTest::newRow("user asks for OpenGL") << QStringList{"QSG_RHI_BACKEND=opengl"} << false << false;
        QTest::newRow("user names a backend") << QStringList{"QT_QUICK_BACKEND=software"} << false << false;
        QTest::newRow("user names a default backend")
            << QStringList{"QT_QUICK_DEFAULT_BACKEND=rhi", "LIBGL_ALWAYS_SOFTWARE=1"} << false << false;
    }
    void rendererFollowsTheMachine()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, renderNode);
        QFETCH(bool, software);
        QHash<QString, QString> variables;
        for (const QString &pair : environment)
            variables.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        SceneChoice::Machine machine;
        machine.environment = [&](const char *name) { return variables.value(QString::fromLatin1(name)); };
        machine.hasRenderNode = [&](const QString &) { return renderNode; };
        machine.hasDirect3D11 = [&] { return renderNode; };
        QCOMPARE(SceneChoice::choose(machine) == SceneChoice::Renderer::Software, software);
    }

    // The variable that keeps OpenGL out is set only for the application object's start and never
    // overrides the user's own.
    void glIntegrationIsSetOnlyForStartUp()
    {
        qunsetenv("QT_XCB_GL_INTEGRATION");
        SceneChoice::prepare(SceneChoice::Renderer::Platform);
        QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
        SceneChoice::prepare(SceneChoice::Renderer::Software);
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("none"));
        SceneChoice::settle();
        QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));

        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
        SceneChoice::prepare(SceneChoice::Renderer::Software);
        SceneChoice::settle();
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("xcb_egl"));
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }
};

QTEST_GUILESS_MAIN(TestSceneChoice)
#include "TestSceneChoice.moc"
