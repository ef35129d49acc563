// The About page: the program's icon, the version, the web and support
// addresses and the licence, which opens in the report window.
#pragma once

#include "app/TaskPage.h"

class QLabel;

namespace corva {

// The licence text compiled into the program.
QString ReadLicenseText();

// The About page's addresses, build settings.
QString MakerUrl();
QString SupportEmail();
// The support link: a mail with the product and version as its subject.
QString SupportMailLink();

class TPageAbout final : public TTaskPage {
    Q_OBJECT

public:
    explicit TPageAbout(TTaskHost& host, QWidget* parent = nullptr);

    // Go does nothing here and is never enabled; drops are refused.
    QString Caption() const override { return QStringLiteral("About &Corvane"); }
    QString HelpTopic() const override { return QStringLiteral("Introduction"); }

private:
    static constexpr int IconSize = 128;

    // Controls, named as the layout names them.
    QLabel* ImageAboutIcon = nullptr; // the program's icon, above its name
    QLabel* LabelAboutTitle = nullptr;
    QLabel* LabelAboutVersion = nullptr;
    QLabel* LabelAboutNotice = nullptr;
    QLabel* LinkLicence = nullptr;
    QLabel* LinkWebsite = nullptr;
    QLabel* LinkMaker = nullptr;
    QLabel* LinkSupport = nullptr;

    void BuildLayout();
    void ConnectEvents();
    void LinkLicenceClick();
};

} // namespace corva
