#include "UnitAbout.h"

#include "UnitCommon.h"
#include "UnitConst.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace Const = framesmith::UnitConst;

namespace {

constexpr QSize kClientSize(351, 314);
constexpr int kBodyPixelSize = 11;
constexpr int kHeadingPixelSize = 13;
constexpr char kFontFamily[] = "Tahoma";
constexpr char kIconResource[] = ":/icons/framesmith-128.png";

QFont tahoma(int pixelSize) {
    QFont font{QString::fromLatin1(kFontFamily)};
    font.setPixelSize(pixelSize);
    return font;
}

// The palette's link colour is blue in the plain look and stays readable on a darker style's panels, where a
// fixed blue would not.
void giveLinkLook(QLabel* label) {
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setForegroundRole(QPalette::Link);
}

const QMouseEvent* asLeftButtonEvent(const QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return nullptr;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton ? mouse : nullptr;
}

} // namespace

TfrmAbout::TfrmAbout(framesmith::ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
    setWindowTitle(QLatin1String(Const::kAboutCaption));
    setFixedSize(kClientSize);
    setFont(tahoma(kBodyPixelSize));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Image1 = new QLabel(this);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QPixmap(QLatin1String(kIconResource)));
    column->addWidget(Image1, 1);

    lblProductName = addLabel(36, kHeadingPixelSize);
    lblVersion = addLabel(32, kHeadingPixelSize);
    lblCopyright = addLabel(27, kBodyPixelSize);
    lblAbout = addLabel(24, kBodyPixelSize);
    lblSupport = addLabel(27, kBodyPixelSize);
    lblEmail = addLabel(26, kBodyPixelSize);

    makeClickable(lblProductName);
    for (QLabel* link : {lblAbout, lblSupport, lblEmail}) {
        makeClickable(link);
        giveLinkLook(link);
    }
}

QLabel* TfrmAbout::addLabel(int height, int pixelSize) {
    auto* label = new QLabel(this);
    label->setFixedHeight(height);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(tahoma(pixelSize));
    layout()->addWidget(label);
    return label;
}

void TfrmAbout::makeClickable(QLabel* label) {
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
}

void TfrmAbout::FormShow() {
    lblProductName->setText(QLatin1String(Const::kProductName));
    lblVersion->setText(QLatin1String(Const::kVersionPrefix) + QLatin1String(Const::kVersion));
    lblCopyright->setText(QLatin1String(Const::kCopyright));
    lblAbout->setText(QLatin1String(Const::kCompanyPagePrefix) + Const::companyPageUrl());
    lblSupport->setText(QLatin1String(Const::kSupportPagePrefix) + Const::supportPageUrl());
    lblEmail->setText(QLatin1String(Const::kSupportAddress));
}

void TfrmAbout::lblProductNameClick() {
    openLink(Const::productPageUrl());
}

void TfrmAbout::lblAboutClick() {
    openLink(Const::companyPageUrl());
}

void TfrmAbout::lblSupportClick() {
    openLink(Const::supportPageUrl());
}

void TfrmAbout::lblEmailClick() {
    openLink(Const::supportMailUrl());
}

void TfrmAbout::openLink(const QString& url) {
    if (!framesmith::OpenLink(url))
        dialogs_.ShowUnopenedLink(this, url);
}

// The window system's own show events (after a restore) are not a new showing.
void TfrmAbout::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
        centreOnOwner();
    }
    QDialog::showEvent(event);
}

// Every showing, not only the first: the main window may have moved since, and QDialog centres only once.
void TfrmAbout::centreOnOwner() {
    const QWidget* owner = parentWidget();
    if (owner == nullptr)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(owner->window()->frameGeometry().center());
    move(frame.topLeft());
}

// Only the clickable labels are watched. Their press is taken too, so that it does not reach the window
// behind them. A click counts where the button goes up over the label it went down on, as with a push button;
// the second press of a double click comes as a double-click event, so a double click opens a link once.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    const QMouseEvent* mouse = asLeftButtonEvent(event);
    if (mouse == nullptr)
        return QDialog::eventFilter(watched, event);
    if (mouse->type() == QEvent::MouseButtonPress) {
        pressedLabel_ = watched;
        return true;
    }
    const auto* label = qobject_cast<const QWidget*>(watched);
    const bool releasedOverIt = label != nullptr && label->rect().contains(mouse->position().toPoint());
    if (pressedLabel_ == watched && releasedOverIt)
        runClickHandler(watched);
    pressedLabel_ = nullptr;
    return true;
}

void TfrmAbout::runClickHandler(const QObject* label) {
    if (label == lblProductName)
        lblProductNameClick();
    else if (label == lblAbout)
        lblAboutClick();
    else if (label == lblSupport)
        lblSupportClick();
    else if (label == lblEmail)
        lblEmailClick();
}
