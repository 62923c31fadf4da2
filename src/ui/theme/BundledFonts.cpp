#include "BundledFonts.h"

#include "UiLog.h"

#include <QFontDatabase>

namespace norvi {

QStringList loadBundledFonts()
{
    static QStringList families;
    if (!families.isEmpty()) {
        return families;
    }
    static const char *const files[] = {
        "Inter-Light.otf",
        "Inter-Regular.otf",
        "Inter-Medium.otf",
        "Inter-SemiBold.otf",
        "MaterialIcons-Regular.ttf",
        "MaterialIconsRound-Regular.otf",
        "MaterialIconsOutlined-Regular.otf",
    };
    for (const char *file : files) {
        const QString path = QStringLiteral(":/qt/qml/Norvi/Ui/fonts/") + QLatin1String(file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcUi) << "could not load the bundled font" << path;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    return families;
}

} // namespace norvi
