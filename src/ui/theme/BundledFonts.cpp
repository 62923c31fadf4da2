#include "BundledFonts.h"

#include "UiLog.h"

#include <QFontDatabase>
#include <QResource>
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
    // From data, so the font database and every face made from the font read the program's own
    // read-only data; a font added by its resource path is copied onto the heap once for the
    // database and once more for each face.
    const QByteArray data = bundledFontData(name);
    const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) {
        qCWarning(lcUi) << "could not load the bundled font" << name;
        return;
    }
    for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
        if (!families().contains(family)) {
            families().append(family);
        }
    }
}

} // namespace

QByteArray bundledFontData(const QString &file)
{
    const QResource resource(QStringLiteral(":/qt/qml/Norvi/Ui/fonts/") + file);
    if (!resource.isValid() || resource.size() <= 0) {
        return {};
    }
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        return resource.uncompressedData();
    }
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                   qsizetype(resource.size()));
}

QStringList loadBundledFonts()
{
    static const char *const files[] = {
        "Inter-Light.otf",
        kTextFont,
        "Inter-Medium.otf",
        "Inter-SemiBold.otf",
        "JetBrainsMono-Regular.ttf",
        "JetBrainsMono-SemiBold.ttf",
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
