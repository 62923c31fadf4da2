// The backends of this library register themselves from their own folders; this file keeps the
// target valid on platforms where none applies.
namespace norvi::platform {
const char *name()
{
#ifdef Q_OS_WIN
    return "windows";
#else
    return "linux";
#endif
}
} // namespace norvi::platform
