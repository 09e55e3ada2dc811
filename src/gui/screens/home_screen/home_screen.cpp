/*
 * Assembles title bar, sidebar and the three pages, and connects what the user does with the
 * services and the connection host. The fields hold the state: the selected page, the auto-start
 * status and the wish for a secure code. The menu and switch handlers change a field and then draw
 * from it, either everything with redraw or only the connection values with _showConnectionState.
 * News from the core arrives through the host's changed signal and takes the second way. Start-up
 * order matters: the provider is created during construction, and the server is started when the
 * screen is first shown.
 */
#include "gui/screens/home_screen/home_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

#include "core/log/debug_log.h"
#include "core/services/auto_start_service.h"
#include "gui/components/custom_title_bar.h"
#include "gui/components/line_icons.h"
#include "gui/components/snack_bar.h"
#include "gui/components/toggle_switch.h"
#include "gui/core_bridge/connection_provider_host.h"
#include "gui/screens/home_screen/about_page.h"
#include "gui/screens/home_screen/connection_page.h"
#include "gui/screens/home_screen/settings_page.h"
#include "gui/services/system_tray_service.h"
#include "gui/settings/desktop_settings.h"
#include "gui/style/theme.h"

namespace glideon::gui {
namespace {

// The values are the menu indices: the titles in _buildSidebar must stand in this order, as redraw
// picks the page by them.
enum Page { kConnectionPage = 0, kSettingsPage = 1, kAboutPage = 2 };

// The transparent border of the normal state reserves the pixel that the selected state colours,
// so an item does not change size. The selected rule matches the dynamic property that redraw
// sets.
QString menuItemStyle() {
    return QStringLiteral(
        "QPushButton { color: white; background: transparent; border: 1px solid transparent;"
        " border-radius: 10px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 0.08); }"
        "QPushButton[selected=\"true\"] { background: rgba(255, 255, 255, 0.18);"
        " border: 1px solid rgba(255, 255, 255, 0.35); }");
}

}  // namespace

HomeScreen::HomeScreen(ConnectionProviderHost& connection, QString version, QString contactEmail,
                       QWidget* parent)
    : QWidget(parent),
      connection_(connection),
      version_(std::move(version)),
      contactEmail_(std::move(contactEmail)) {
    setObjectName(QStringLiteral("homeScreen"));
    // Runs before the widgets exist, so it must not draw; redraw at the end of the constructor
    // shows what it has read.
    _initState();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomTitleBar(this));
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    body->addWidget(_buildSidebar());
    body->addWidget(_buildContent(), 1);
    column->addLayout(body, 1);

    snackBar_ = new SnackBar(this);
    redraw();
}

HomeScreen::~HomeScreen() {
    SystemTrayService::dispose();
}

void HomeScreen::_initState() {
    // Read directly because the first redraw already uses it; the auto-start status follows later
    // and brings its own redraw.
    _secureQrEnabled = DesktopSettings::secureQrCode();
    // Each step is begun without waiting; its answer comes back as a redraw.
    QMetaObject::invokeMethod(
        this, [this] { _checkAutoStartStatus(); }, Qt::QueuedConnection);
    // Queued calls run from the event loop, after the constructor, so the redraw after the
    // auto-start check finds its pages.
    QMetaObject::invokeMethod(
        this, [this] { _initializeSystemTray(); }, Qt::QueuedConnection);
    // New clients show up through the count; the screen sets no new-connection callback.
    connection_.ensureCreated();
}

void HomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes again each time the window returns from being hidden, so the flag limits
    // this to one start.
    if (!serverStarted_) {
        serverStarted_ = true;
        connection_.startServer();
    }
}

QWidget* HomeScreen::_buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setAttribute(Qt::WA_StyledBackground, true);
    sidebar->setStyleSheet(
        QStringLiteral("#sidebar { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                       " stop: 0 %1, stop: 1 %2); }")
            .arg(theme::css(theme::kPrimary), theme::css(theme::kPrimaryDark)));

    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 24, 12, 24);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addStretch(1);
    // A light ring keeps the blue logo apart from the blue sidebar.
    auto* logo = new QLabel(sidebar);
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo->setPixmap(icons::roundedLogo(32, 8, devicePixelRatioF()));
    logo->setFixedSize(36, 36);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("#sidebarLogo { background: white; border-radius: 10px; }"));
    header->addWidget(logo);
    auto* name = new QLabel(QStringLiteral("Glideon"), sidebar);
    name->setFont(theme::font(18, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: white;"));
    header->addWidget(name);
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(28);

    const QStringList titles{QStringLiteral("创建链接"), QStringLiteral("基础设置"),
                             QStringLiteral("关于软件")};
    // Ascending order matters: each item is appended to menuItems_, and its position there must
    // equal the index its click passes to select().
    for (int index = 0; index < titles.size(); ++index) {
        column->addWidget(_buildMenuItem(index, titles[index]));
    }
    column->addStretch(1);
    return sidebar;
}

QPushButton* HomeScreen::_buildMenuItem(int index, const QString& title) {
    auto* item = new QPushButton(title, this);
    item->setObjectName(QStringLiteral("menuItem%1").arg(index));
    item->setFixedHeight(44);
    item->setCursor(Qt::PointingHandCursor);
    item->setFocusPolicy(Qt::NoFocus);
    item->setStyleSheet(menuItemStyle());
    connect(item, &QPushButton::clicked, this, [this, index] { select(index); });
    menuItems_.append(item);
    return item;
}

QPushButton* HomeScreen::menuItem(int index) const {
    return menuItems_.value(index);
}

QWidget* HomeScreen::_buildContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(
        QStringLiteral("#content { background: %1; }").arg(theme::css(theme::kContentGround)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    pages_ = new QStackedWidget(content);
    // The connection page is added first and so is the stack's first current page; redraw selects
    // by pointer, not by position.
    pages_->addWidget(_buildConnectionPage());
    pages_->addWidget(_buildSettingsPage());
    pages_->addWidget(_buildAboutPage());
    layout->addWidget(pages_);
    return content;
}

QWidget* HomeScreen::_buildConnectionPage() {
    connectionPage_ = new ConnectionPage(this);
    // Subscribed: every change the core reports is drawn at once, shown or not (the first
    // drawing comes with the screen's).
    connect(&connection_, &ConnectionProviderHost::changed, connectionPage_,
            [this] { _showConnectionState(); });
    return connectionPage_;
}

QWidget* HomeScreen::_buildSettingsPage() {
    settingsPage_ = new SettingsPage(this);
    connect(settingsPage_->autoStartSwitch(), &ToggleSwitch::toggleRequested, this,
            [this](bool value) { _toggleAutoStart(value); });
    connect(settingsPage_->secureQrSwitch(), &ToggleSwitch::toggleRequested, this,
            [this](bool value) { _toggleSecureQr(value); });
    return settingsPage_;
}

QWidget* HomeScreen::_buildAboutPage() {
    aboutPage_ = new AboutPage(version_, contactEmail_, this);
    connect(aboutPage_->copyButton(), &QPushButton::clicked, this, [this] { _copyContactEmail(); });
    connect(aboutPage_->copyFingerprintButton(), &QPushButton::clicked, this,
            [this] { _copyCaFingerprint(); });
    return aboutPage_;
}

void HomeScreen::_checkAutoStartStatus() {
    _autoStartEnabled = AutoStartService::isAutoStartEnabled();
    redraw();
}

void HomeScreen::_toggleAutoStart(bool value) {
    // The switch moves only once the change has been made.
    if (AutoStartService::toggleAutoStart(value)) {
        _autoStartEnabled = value;
        redraw();
    }
}

void HomeScreen::_toggleSecureQr(bool value) {
    // The code changes at once; a choice that cannot be kept is logged and lasts this run.
    DesktopSettings::setSecureQrCode(value);
    // Set before drawing, since _showConnectionState reads it. Nothing else on the screen depends
    // on it, so no full redraw is needed.
    _secureQrEnabled = value;
    _showConnectionState();
}

void HomeScreen::_showConnectionState() {
    // Uses all three pages, so it may run only after _buildContent. Each call draws from the
    // host's current snapshot, so repeating it gives the same picture.
    const ConnectionSnapshot& snapshot = connection_.snapshot();
    // Without certificates (a build without TLS, or the authority could not be made), or on an
    // address that no certificate of the authority may hold and without a .local name, the
    // code stays http and the switch shows so; the choice itself is kept for a later start.
    const bool secureAvailable = settingsPage_->showSecureState(snapshot);
    // Example: the user's choice is on but https is not available. Then secure is false, the code
    // is http and the switch shows off, while _secureQrEnabled stays true; once showSecureState
    // reports https for a later snapshot, both turn on again without a click.
    const bool secure = _secureQrEnabled && secureAvailable;
    connectionPage_->showSnapshot(snapshot, secure);
    settingsPage_->secureQrSwitch()->setOn(secure);
    aboutPage_->showCaFingerprint(QString::fromStdString(snapshot.caFingerprint));
}

void HomeScreen::_initializeSystemTray() {
    // A tray that fails must not stop the program, and a std::exception must not travel into Qt's
    // event loop, so it ends here as a log line.
    try {
        SystemTrayService::initialize();
    } catch (const std::exception& error) {
        debugLog(std::string("Error initializing system tray: ") + error.what());
    }
}

void HomeScreen::_copyContactEmail() {
    QGuiApplication::clipboard()->setText(contactEmail_);
    snackBar_->showMessage(QStringLiteral("邮箱已复制"));
}

void HomeScreen::_copyCaFingerprint() {
    // Takes the page's stored text rather than the label's, whose line breaks would end up in the
    // clipboard.
    QGuiApplication::clipboard()->setText(aboutPage_->caFingerprint());
    snackBar_->showMessage(QStringLiteral("证书指纹已复制"));
}

void HomeScreen::select(int index) {
    // For a value outside the enum redraw shows the connection page and marks no menu item.
    _selectedIndex = index;
    redraw();
}

QWidget* HomeScreen::currentPage() const {
    return pages_->currentWidget();
}

void HomeScreen::redraw() {
    for (int index = 0; index < menuItems_.size(); ++index) {
        QPushButton* item = menuItems_[index];
        const bool selected = index == _selectedIndex;
        item->setProperty("selected", selected);
        item->setFont(theme::font(15, selected ? QFont::Medium : QFont::Normal));
        // A style sheet is not evaluated again when a dynamic property changes; taking the style
        // off and putting it back makes the [selected] rule follow the new value.
        item->style()->unpolish(item);
        item->style()->polish(item);
    }
    switch (_selectedIndex) {
        case kSettingsPage:
            pages_->setCurrentWidget(settingsPage_);
            break;
        case kAboutPage:
            pages_->setCurrentWidget(aboutPage_);
            break;
        default:
            pages_->setCurrentWidget(connectionPage_);
            break;
    }
    settingsPage_->autoStartSwitch()->setOn(_autoStartEnabled);
    // This also covers a change reported before the signal was connected, since the snapshot is
    // read afresh.
    _showConnectionState();
}

}  // namespace glideon::gui
