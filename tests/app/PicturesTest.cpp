// The main window's pictures: the buttons', the report toolbar's and the
// program's icon show on a desktop whose theme has none of them, and the
// window's fixed size leaves room for each control with its picture.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace corva;

class PicturesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    test::TRecordingMessages FRecorder;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
        // A desktop without any icon theme: only what is compiled in can show.
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("corva-no-such-theme"));
        QIcon::setFallbackThemeName(QStringLiteral("corva-no-such-theme"));
        QVERIFY(QIcon::fromTheme(QStringLiteral("edit-copy")).isNull());
    }

    void cleanupTestCase() { SetMessageLayer(nullptr); }

    void picturesWithoutTheme()
    {
        auto window = test::NewMainWindow(FDir.filePath(QStringLiteral("store.ini")));
        const test::TFormMainView ui(*window);
        for (QPushButton* button : {ui.ButtonHelp, ui.ButtonSettings, ui.ButtonAbort, ui.ButtonGo}) {
            QVERIFY2(!button->icon().pixmap(24, 24).isNull(), qPrintable(button->objectName()));
            // Both drawn sizes, so a scaled screen gets a sharp one.
            QVERIFY2(button->icon().availableSizes().contains(QSize(48, 48)), qPrintable(button->objectName()));
        }
        const TFormReport* report = window->FormReport();
        for (const char* name : {"ActionCopySelected", "ActionCopyAll"}) {
            const auto* action = test::Find<QAction>(*report, name);
            QVERIFY2(!action->icon().pixmap(24, 24).isNull(), name);
        }
        // The program's icon at the foot of the tabs and above the name on About.
        for (const auto& [name, size] : {std::pair{"ImageLogo", 64}, std::pair{"ImageAboutIcon", 128}}) {
            const QPixmap picture = test::Find<QLabel>(*window, name)->pixmap();
            QVERIFY2(!picture.isNull(), name);
            QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(size, size));
        }
    }

    void nothingClipped()
    {
        auto window = test::NewMainWindow(FDir.filePath(QStringLiteral("store.ini")));
        const test::TFormMainView ui(*window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect inside = window->rect();
        for (QPushButton* button : {ui.ButtonHelp, ui.ButtonSettings, ui.ButtonAbort, ui.ButtonGo}) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
            const QRect place(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            QVERIFY2(inside.contains(place), qPrintable(button->objectName()));
        }
        // The logo below the last tab, whole, inside the page control.
        const auto* logo = test::Find<QLabel>(*window, "ImageLogo");
        QVERIFY(logo->isVisible());
        QVERIFY(logo->geometry().top() > ui.TabsPages->tabBar()->geometry().bottom());
        QVERIFY(ui.TabsPages->rect().contains(logo->geometry()));
        // The About page's content fits its page.
        ui.TabsPages->setCurrentWidget(ui.PageAbout);
        QVERIFY(ui.PageAbout->height() >= ui.PageAbout->minimumSizeHint().height());
    }
};

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
