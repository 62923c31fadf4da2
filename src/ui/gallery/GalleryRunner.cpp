/*
 * Renders the gallery's sheets in two languages at three widths, saves each as a PNG and reports
 * the outcome through finished(), 0 for success and 1 for failure. run() loads the QML once and
 * then drives it through properties of its root object, calling settle() before each grab. A
 * failed sheet does not stop the others, but it fails the run, as does a QML warning.
 */
#include "GalleryRunner.h"

#include "UiLog.h"
#include "async/Detached.h"
#include "system/AppSettings.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <chrono>

namespace norvi {

using namespace std::chrono_literals;

namespace {

// The names are passed to the QML and used in the file names. Without a filter, 11 sheets in 2
// languages at 3 widths make 66 images. The filter matches part of a name, so "confirm" picks both
// confirm and danger-confirm.
const QStringList kSheets = {
    QStringLiteral("controls"),    QStringLiteral("layout"),         QStringLiteral("marks"),
    QStringLiteral("confirm"),     QStringLiteral("danger-confirm"), QStringLiteral("prompt"),
    QStringLiteral("tall-dialog"), QStringLiteral("toast"),          QStringLiteral("error-toast"),
    QStringLiteral("loader"),      QStringLiteral("subscreen"),
};
const QList<int> kWidths = {719, 720, 1100};

} // namespace

GalleryRunner::GalleryRunner(QString folder, QString only, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_only(std::move(only))
{}

GalleryRunner::~GalleryRunner() = default;

// A QCoro task runs at once up to its first wait, so an early failure emits finished(1) before
// this returns; connect to the signal first.
void GalleryRunner::start()
{
    runDetached(run(), lcUi, "the gallery run");
}

QCoro::Task<bool> GalleryRunner::settle()
{
    // Wait until the sheet says it is ready (its dialog or toast fully shown), then for two more
    // frames so the last changes are on screen. A sheet that never settles is an error.
    QElapsedTimer clock;
    clock.start();
    QQuickItem *root = m_view->rootObject();
    while (!root->property("ready").toBool()) {
        // The sheet is polled every 20 ms for up to 10 s. A root without a "ready" property reads
        // as false and ends here too.
        if (clock.elapsed() > 10000) {
            co_return false;
        }
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(20ms);
        co_await tick;
    }
    for (int i = 0; i < 2; ++i) {
        // A still scene draws no new frame by itself, so each round asks for one and gives it 50
        // ms.
        m_view->update();
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(50ms);
        co_await tick;
    }
    co_return true;
}

QCoro::Task<> GalleryRunner::run()
{
    int failures = 0;
    if (!QDir().mkpath(m_folder)) {
        qCritical("cannot create %s", qPrintable(m_folder));
        Q_EMIT finished(1);
        co_return;
    }
    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setColor(QColor(0xFF0A0004));
    // A broken binding or a missing type in a view fails the run.
    connect(m_view->engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            qCritical("%s", qPrintable(warning.toString()));
        }
        m_warnings += int(warnings.size());
    });
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Norvi/Gallery/Gallery.qml")));
    if (m_view->status() != QQuickView::Ready) {
        for (const QQmlError &error : m_view->errors()) {
            qCritical("%s", qPrintable(error.toString()));
        }
        Q_EMIT finished(1);
        co_return;
    }
    QQuickItem *root = m_view->rootObject();
    m_view->resize(1100, 900);
    m_view->show();

    for (const QString &sheet : kSheets) {
        if (!m_only.isEmpty() && !sheet.contains(m_only)) {
            continue;
        }
        for (const QString &lang : {QStringLiteral("ru"), QStringLiteral("en")}) {
            AppSettings::instance().setLocale(lang);
            for (const int width : kWidths) {
                // Clearing the name first makes the next assignment a real change; otherwise the
                // same sheet at the next width would not be set up anew.
                root->setProperty("sheet", QString());
                m_view->resize(width, 900);
                root->setProperty("sheet", sheet);
                // Pages get a window as tall as they are; dialogs and toasts a window of a usual
                // height, where a tall dialog meets its height limit.
                const bool overlay = root->property("overlaySheet").toBool();
                // Reads the content height afresh on each call: 350 gives 600, 1500 stays, 3000
                // gives 2400.
                const auto fit = [&] {
                    return overlay ? 800
                                   : std::clamp(int(root->property("contentHeight").toReal()), 600, 2400);
                };
                m_view->resize(width, fit());
                bool settled = co_await settle();
                // The page's height can change while it settles, so the window is fitted once more
                // and has to settle again before the grab.
                if (settled && m_view->height() != fit()) {
                    m_view->resize(width, fit());
                    settled = co_await settle();
                }
                if (!settled) {
                    qCritical("sheet %s (%s, %d px) did not settle", qPrintable(sheet), qPrintable(lang),
                              width);
                    ++failures;
                    continue;
                }
                const QImage image = m_view->grabWindow();
                // Gives names such as prompt-ru-719.png; an existing file of that name is
                // overwritten.
                const QString file =
                    QDir(m_folder).filePath(QStringLiteral("%1-%2-%3.png").arg(sheet, lang).arg(width));
                if (image.isNull() || !image.save(file)) {
                    qCritical("cannot write %s", qPrintable(file));
                    ++failures;
                    continue;
                }
                qInfo("%s", qPrintable(file));
            }
        }
    }
    if (m_warnings > 0) {
        qCritical("%d QML warnings", m_warnings);
    }
    Q_EMIT finished(failures == 0 && m_warnings == 0 ? 0 : 1);
}

} // namespace norvi
