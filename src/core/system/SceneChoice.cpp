#include "SceneChoice.h"

#include <QDir>
#include <QtGlobal>

#include <utility>

namespace norvi {

SceneChoice::Renderer SceneChoice::choose(const Machine &machine)
{
    for (const char *variable : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QT_QUICK_DEFAULT_BACKEND"}) {
        if (!machine.environment(variable).isEmpty())
            return Renderer::Platform;
    }
#ifdef Q_OS_LINUX
    if (machine.environment("LIBGL_ALWAYS_SOFTWARE") == QLatin1String("1") ||
        machine.environment("LIBGL_ALWAYS_SOFTWARE").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return Renderer::Software;
    // Every GPU driver (Mesa's and the vendors') offers a render node; the CPU emulation has none.
    return machine.hasRenderNode(QStringLiteral("/dev/dri")) ? Renderer::Platform : Renderer::Software;
#else
    // Windows brings its own fallback for machines without a GPU.
    return Renderer::Platform;
#endif
}

SceneChoice::Machine SceneChoice::thisMachine()
{
    Machine machine;
    machine.environment = [](const char *name) { return qEnvironmentVariable(name); };
    machine.hasRenderNode = [](const QString &folder) {
        return !QDir(folder).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    };
    return machine;
}

namespace {
bool integrationSetHere = false;
}

void SceneChoice::prepare(Renderer renderer)
{
    if (renderer == Renderer::Software && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        integrationSetHere = true;
    }
}

void SceneChoice::settle()
{
    if (std::exchange(integrationSetHere, false))
        qunsetenv("QT_XCB_GL_INTEGRATION");
}

} // namespace norvi
