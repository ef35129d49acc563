// The window program's Create Digest, run in-process on a folder: prints the
// seconds from Go to the end of the run, so that bench/compare_window.sh can
// set it beside `cvn create` on the same tree. With --test, its Test Digest
// on a digest instead (the verbose report, as the largest the window holds).
//
//   bench_window FOLDER OUTPUT [METHOD]     (QT_QPA_PLATFORM=offscreen)
//   bench_window --test DIGEST BASE_FOLDER
#include "app/FormMain.h"
#include "app/FormReport.h"
#include "app/PageCreateDigest.h"
#include "app/PageTestDigest.h"
#include "formats/DigestFormat.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Messages go to standard error; questions are answered No.
class TQuietMessages : public corva::TMessageLayer {
public:
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool AskYesNo(const QString&, const QString&) override { return false; }
    void Beep() override { }
};

// Presses Go; the report window opening is the end.
int Time(corva::TFormMain& window, corva::TTaskPage& page)
{
    QElapsedTimer clock;
    double seconds = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window.FormReport()->isVisible()) {
            seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            window.FormReport()->reject();
        }
    });
    watch.start(1);
    clock.start();
    page.Go();
    while (window.RunningTask() != corva::TaskNone) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::printf("%.3f\n", seconds);
    corva::SetMessageLayer(nullptr);
    return seconds < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_window FOLDER OUTPUT [METHOD]\n");
        return 2;
    }
    const bool test = QString::fromLocal8Bit(argv[1]) == QLatin1String("--test");
    if (test && argc < 4) {
        std::fprintf(stderr, "usage: bench_window --test DIGEST BASE_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[test ? 2 : 1]);
    const QString output = QString::fromLocal8Bit(argv[test ? 3 : 2]);
    const QString method = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("SHA256");

    TQuietMessages quiet;
    corva::SetMessageLayer(&quiet);
    QTemporaryDir store;
    corva::TFormMain window(
        std::make_unique<QSettings>(store.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat));
    corva::TTaskPage* page = nullptr;
    if (test) {
        window.findChild<QTabWidget*>(QStringLiteral("TabsPages"))->setCurrentIndex(corva::PageTestDigest);
        page = window.findChild<corva::TPageTestDigest*>(QStringLiteral("PageTestDigest"));
        window.findChild<QLineEdit*>(QStringLiteral("EditDigestFile"))->setText(folder);
        window.findChild<QLineEdit*>(QStringLiteral("EditBaseFolder"))->setText(output);
        window.findChild<QCheckBox*>(QStringLiteral("CheckBoxVerbose"))->setChecked(true);
        window.UpdateControls();
        return Time(window, *page);
    }
    // The controls, by the names the layout gives them.
    window.findChild<QTabWidget*>(QStringLiteral("TabsPages"))->setCurrentIndex(corva::PageCreateDigest);
    page = window.findChild<corva::TPageCreateDigest*>(QStringLiteral("PageCreateDigest"));
    auto* type = window.findChild<QComboBox*>(QStringLiteral("ComboBoxDigestType"));
    int choice = -1;
    for (int i = 0; i < type->count(); ++i) {
        if (type->itemText(i).startsWith(method + QLatin1Char(' '))) {
            choice = i;
        }
    }
    if (choice < 0) {
        std::fprintf(stderr, "no digest type for %s\n", qPrintable(method));
        return 2;
    }
    type->setCurrentIndex(choice);
    window.findChild<QLineEdit*>(QStringLiteral("EditFolderPath"))->setText(folder);
    window.findChild<QCheckBox*>(QStringLiteral("CheckBoxOutput"))->setChecked(true);
    window.findChild<QAction*>(QStringLiteral("ActionAutoName"))->setChecked(false);
    window.findChild<QLineEdit*>(QStringLiteral("EditOutputFileName"))->setText(output);
    window.UpdateControls();

    return Time(window, *page);
}
