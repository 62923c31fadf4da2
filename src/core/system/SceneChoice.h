#pragma once

#include <QString>

#include <functional>

namespace norvi {

// How the window is drawn. With a GPU, Qt Quick draws through the platform's graphics API as
// usual. On a machine without one (a virtual machine, a remote session), OpenGL is emulated on the
// CPU: the emulator (LLVM included) costs tens of MiB that stay mapped for the life of the program
// and compiles shaders at every first frame, while Qt Quick's own software renderer draws the same
// window for a fraction of that. The choice is made once, before the application object exists.
class SceneChoice
{
public:
    enum class Renderer
    {
        Platform, // Qt's default: the GPU through OpenGL, Direct3D, …
        Software, // Qt Quick's software renderer, and no OpenGL loaded at all
    };

    // What the choice looks at: an environment variable's value (empty when unset) and whether a
    // path exists.
    struct Machine
    {
        std::function<QString(const char *)> environment;
        std::function<bool(const QString &)> hasRenderNode;
        // Windows: a GPU offers a Direct3D 11 device (none on an old GPU or driver, or in a remote
        // session without acceleration).
        std::function<bool()> hasDirect3D11;
    };

    // The renderer for this machine: the user's own choice through Qt's variables always wins;
    // Linux without a GPU render node, or with OpenGL forced into software, and Windows without a
    // Direct3D 11 device on a GPU, get the software one (the scene graph's backend is chosen once
    // per process: it cannot change once a window has tried the GPU).
    static Renderer choose(const Machine &machine);
    static Machine thisMachine();

    // Before the application object: keeps the X11 platform from loading OpenGL when it will not be
    // used (unless the user set that variable). Once the application object exists, settle() takes
    // the variable out again so that programs started from here (a browser) do not inherit it.
    static void prepare(Renderer renderer);
    static void settle();
};

} // namespace norvi
