#include "BundledFonts.h"

#include "UiLog.h"

#include <QFontDatabase>
#include <QSet>

namespace norvi {

namespace {

const char *const kTextFont = "Inter-Regular.otf";

QStringList &families()
{
    static QStringList loaded;
    return loaded;
}

void loadFile(const char *file)
{
    static QSet<QString> done;
    const QString name = QLatin1String(file);
    if (done.contains(name)) {
        return;
    }
    done.insert(name);
    const QString path = QStringLiteral(":/qt/qml/Norvi/Ui/fonts/") + name;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        qCWarning(lcUi) << "could not load the bundled font" << path;
        return;
    }
    for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
        if (!families().contains(family)) {
            families().append(family);
        }
    }
}

} // namespace

QStringList loadBundledFonts()
{
    static const char *const files[] = {
        "Inter-Light.otf",
        kTextFont,
        "Inter-Medium.otf",
        "Inter-SemiBold.otf",
        "MaterialIcons-Regular.ttf",
        "MaterialIconsRound-Regular.otf",
        "MaterialIconsOutlined-Regular.otf",
    };
    for (const char *file : files) {
        loadFile(file);
    }
    return families();
}

QStringList loadBundledTextFont()
{
    loadFile(kTextFont);
    return families();
}

} // namespace norvi
