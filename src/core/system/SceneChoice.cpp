#include "SceneChoice.h"

#include <QDir>
#include <QtGlobal>

#include <iterator>
#include <utility>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <d3d11.h>
#endif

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
#elif defined(Q_OS_WIN)
    return machine.hasDirect3D11 && !machine.hasDirect3D11() ? Renderer::Software : Renderer::Platform;
#else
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
#ifdef Q_OS_WIN
    machine.hasDirect3D11 = [] {
        // Asked of the system's Direct3D without making a device (no output pointers): whether a
        // hardware device of feature level 10.0 or better can be made, as Qt's renderer needs.
        const HMODULE d3d11 = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!d3d11)
            return false;
        const auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            reinterpret_cast<void *>(GetProcAddress(d3d11, "D3D11CreateDevice")));
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                            D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        HRESULT result = E_FAIL;
        if (create) {
            result = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, UINT(std::size(levels)),
                            D3D11_SDK_VERSION, nullptr, nullptr, nullptr);
            // Systems without 11.1 refuse a list that names it.
            if (result == E_INVALIDARG)
                result = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels + 1,
                                UINT(std::size(levels) - 1), D3D11_SDK_VERSION, nullptr, nullptr, nullptr);
        }
        FreeLibrary(d3d11);
        return SUCCEEDED(result);
    };
#endif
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
