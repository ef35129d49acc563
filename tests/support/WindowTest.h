// What the main window's tests share: files in and out, a fresh folder per
// test (and data row), and the report caught as soon as it shows.
#pragma once

#include "app/FormMain.h"
#include "app/FormReport.h"
#include "support/FindControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QSettings>

#include <functional>
#include <memory>

namespace corva::test {

// A main window over its own settings store, an INI file at storePath.
inline std::unique_ptr<TFormMain> NewMainWindow(const QString& storePath)
{
    return std::make_unique<TFormMain>(std::make_unique<QSettings>(storePath, QSettings::IniFormat));
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders on the way; a short write fails the test.
inline void WriteAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// An empty folder under dir named after the running test function and data
// row, without a trailing separator.
inline QString NewTestFolder(const QTemporaryDir& dir)
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag() != nullptr) {
        name += u'-' + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    }
    const QString path = dir.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Closes the report window as soon as it shows, keeping its text in text.
// whileShown runs first, while the run is still on.
inline void CaptureReport(TFormMain& window, QString& text, std::function<void()> whileShown = {})
{
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &text, timer, whileShown = std::move(whileShown)] {
        if (window.FormReport()->isVisible()) {
            if (whileShown) {
                whileShown();
            }
            text = test::Find<QPlainTextEdit>(*window.FormReport(), "TextReport")->toPlainText();
            window.FormReport()->reject();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace corva::test
