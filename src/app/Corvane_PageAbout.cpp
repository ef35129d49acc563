#include "Corvane_PageAbout.h"

#include "app/Corvane_Report.h"
#include "app/Corvane_Shell.h"
#include "formats/DigestFormat.h"
#include "widgets/ProgramIcon.h"

#include <QFile>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace corva {

QString ReadLicenseText()
{
    QFile file(QStringLiteral(":/LICENSE"));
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
    return QStringLiteral("mailto:%1?subject=%2_%3").arg(SupportEmail(), ProductName(), ProductVersion());
}

TPageAbout::TPageAbout(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("TabSheetAbout"));
    BuildLayout();
    ConnectEvents();
}

void TPageAbout::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    ImageAIcon = new QLabel(this);
    ImageAIcon->setObjectName(QStringLiteral("ImageAIcon"));
    ImageAIcon->setPixmap(
        ProgramIcon(QStringLiteral("org.corvane.Corvane"), QStringLiteral("corvane")).pixmap(IconSize, IconSize));
    ImageAIcon->setAlignment(Qt::AlignCenter);
    layout->addWidget(ImageAIcon);
    layout->addSpacing(8);
    LabelATitle = new QLabel(QStringLiteral("Corvane"), this);
    LabelATitle->setObjectName(QStringLiteral("LabelATitle"));
    QFont titleFont(QStringLiteral("Lucida Sans"));
    titleFont.setBold(true);
    titleFont.setPixelSize(24);
    LabelATitle->setFont(titleFont);
    LabelAVersion = new QLabel(ProductVersion() + QStringLiteral(" BETA"), this);
    LabelAVersion->setObjectName(QStringLiteral("LabelAVersion"));
    LabelANotice = new QLabel(
        QStringLiteral("Copyright \u00A9 2026 the Corvane developers. Free software under the MIT licence."), this);
    LabelANotice->setObjectName(QStringLiteral("LabelANotice"));
    LabelANotice->setWordWrap(true);
    // Links in the page's font, underlined, pure blue whether visited or not.
    const auto link = [this](QLabel*& label, const char* name, const QString& target, const QString& text) {
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::RichText);
        label->setCursor(Qt::PointingHandCursor);
        label->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
                           .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    };
    link(RzURLLabelAEULA, "RzURLLabelAEULA", QStringLiteral("#license"),
        QStringLiteral("View End User License Agreement"));
    link(RzURLLabelA1, "RzURLLabelA1", ProductUrl(), ProductUrl());
    link(RzURLLabelA2, "RzURLLabelA2", MakerUrl(), MakerUrl());
    link(RzURLLabelA3, "RzURLLabelA3", SupportMailLink(), SupportEmail());
    for (QLabel* label : {LabelATitle, LabelAVersion, LabelANotice}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(16);
    for (QLabel* label : {RzURLLabelAEULA, RzURLLabelA1, RzURLLabelA2, RzURLLabelA3}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch(2);
}

void TPageAbout::ConnectEvents()
{
    connect(RzURLLabelAEULA, &QLabel::linkActivated, this, &TPageAbout::RzURLLabelAEULAClick);
    for (QLabel* label : {RzURLLabelA1, RzURLLabelA2, RzURLLabelA3}) {
        connect(label, &QLabel::linkActivated, this, [](const QString& target) { OpenUrl(QUrl(target)); });
    }
}

void TPageAbout::RzURLLabelAEULAClick()
{
    // The licence reads in the window's own font, not the report's.
    TFormReport* report = FHost.FormReport();
    report->BeginLicence(window()->font());
    report->AddLine(ReadLicenseText());
    report->EndReport();
    report->ShowModal();
    report->RestoreReportLayout();
}

} // namespace corva
