/*
 * Lays out a centred column of labels with the product's name, version, notice and links, and
 * answers clicks on those links. The constructor builds the labels before connecting them, since
 * the connections need the pointers that BuildLayout sets. Three links carry a real address, which
 * goes to OpenUrl; the licence link fills the host's report window with the text from the
 * program's resources instead. The page keeps no state beyond its labels.
 */
#include "PageAbout.h"

#include "app/FormReport.h"
#include "app/Shell.h"
#include "formats/DigestFormat.h"
#include "widgets/ThemedIcon.h"

#include <QFile>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace corva {

QString ReadLicenseText()
{
    QFile file(QStringLiteral(":/LICENSE"));
    // A resource that cannot be opened gives a null string, so the caller gets no text rather than
    // an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString MakerUrl()
{
    return QStringLiteral(CORVA_MAKER_URL);
}

QString SupportEmail()
{
    return QStringLiteral(CORVA_SUPPORT_EMAIL);
}

QString SupportMailLink()
{
    // The three values are filled in by one arg call, so a percent sign inside one of them is not
    // taken for a placeholder.
    return QStringLiteral("mailto:%1?subject=%2_%3").arg(SupportEmail(), ProductName(), ProductVersion());
}

TPageAbout::TPageAbout(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("PageAbout"));
    BuildLayout();
    ConnectEvents();
}

void TPageAbout::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    ImageAboutIcon = new QLabel(this);
    ImageAboutIcon->setObjectName(QStringLiteral("ImageAboutIcon"));
    ImageAboutIcon->setPixmap(
        ThemedIcon(QStringLiteral("org.corvane.Corvane"), QStringLiteral("corvane")).pixmap(IconSize, IconSize));
    ImageAboutIcon->setAlignment(Qt::AlignCenter);
    layout->addWidget(ImageAboutIcon);
    layout->addSpacing(8);
    LabelAboutTitle = new QLabel(QStringLiteral("Corvane"), this);
    LabelAboutTitle->setObjectName(QStringLiteral("LabelAboutTitle"));
    QFont titleFont(QStringLiteral("Lucida Sans"));
    titleFont.setBold(true);
    titleFont.setPixelSize(24);
    LabelAboutTitle->setFont(titleFont);
    LabelAboutVersion = new QLabel(ProductVersion() + QStringLiteral(" BETA"), this);
    LabelAboutVersion->setObjectName(QStringLiteral("LabelAboutVersion"));
    LabelAboutNotice = new QLabel(
        QStringLiteral("Copyright \u00A9 2026 the Corvane developers. Free software under the MIT licence."), this);
    LabelAboutNotice->setObjectName(QStringLiteral("LabelAboutNotice"));
    LabelAboutNotice->setWordWrap(true);
    // Links in the page's font, underlined, pure blue whether visited or not.
    const auto link = [this](QLabel*& label, const char* name, const QString& target, const QString& text) {
        // Sets the member itself through the reference; the alignment loops below read these
        // pointers, so each link must be made before them.
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::RichText);
        label->setCursor(Qt::PointingHandCursor);
        // Escaping keeps a quote or ampersand in an address from ending the href or being read as
        // markup.
        label->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
                           .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    };
    link(LinkLicence, "LinkLicence", QStringLiteral("#license"), QStringLiteral("View End User License Agreement"));
    link(LinkWebsite, "LinkWebsite", ProductUrl(), ProductUrl());
    link(LinkMaker, "LinkMaker", MakerUrl(), MakerUrl());
    link(LinkSupport, "LinkSupport", SupportMailLink(), SupportEmail());
    for (QLabel* label : {LabelAboutTitle, LabelAboutVersion, LabelAboutNotice}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(16);
    for (QLabel* label : {LinkLicence, LinkWebsite, LinkMaker, LinkSupport}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    // With stretch 1 above and 2 below, 300 spare pixels split into 100 over the column and 200
    // under it.
    layout->addStretch(2);
}

void TPageAbout::ConnectEvents()
{
    // The target "#license" is no address: the slot takes no argument and ignores it.
    connect(LinkLicence, &QLabel::linkActivated, this, &TPageAbout::LinkLicenceClick);
    for (QLabel* label : {LinkWebsite, LinkMaker, LinkSupport}) {
        connect(label, &QLabel::linkActivated, this, [](const QString& target) { OpenUrl(QUrl(target)); });
    }
}

void TPageAbout::LinkLicenceClick()
{
    // The licence reads in the window's own font, not the report's.
    TFormReport* report = FHost.FormReport();
    // The text must go between BeginLicence and EndReport. The window belongs to the host, so its
    // report layout is put back after the licence was shown.
    report->BeginLicence(window()->font());
    report->AddLine(ReadLicenseText());
    report->EndReport();
    report->ShowModal();
    report->RestoreReportLayout();
}

} // namespace corva
