#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace norvi {

// Shows each sheet of the gallery in each language at each width, waits until it has settled
// (dialogs open, toasts shown, fonts laid out) and writes a PNG of the window.
class GalleryRunner : public QObject
{
    Q_OBJECT
public:
    GalleryRunner(QString folder, QString only, QObject *parent = nullptr);
    ~GalleryRunner() override;

    void start();

Q_SIGNALS:
    // The exit code: 0 when every sheet was written.
    void finished(int code);

private:
    QCoro::Task<> run();
    QCoro::Task<bool> settle();

    QString m_folder;
    QString m_only;
    std::unique_ptr<QQuickView> m_view;
    int m_warnings = 0;
};

} // namespace norvi
