/*
 * Gates the program's start. It ends the process when another copy with the same window tag runs.
 * Otherwise it creates the data module and the splash form and logs in from the command line or
 * IBN.ini. When neither applies, it runs a message loop until three attempts are used, a login
 * succeeds or the operator cancels. The globals below carry the state between LoginGate's loop and
 * the form's key and button handlers.
 */
#include "login/IBSplash.h"

#include "exchange/IBNEvents.h"
#include "login/Crypt.h"
#include "login/IBDB.h"
#include "platform/app/application.h"
#include "platform/app/running_instance.h"
#include "platform/system/profile.h"
#include "platform/system/sleep.h"
#include "platform/system/windows_directory.h"
#include "platform/text/cp1251.h"
#include "platform/text/trim.h"
#include "platform/ui/line_breaks.h"
#include "platform/ui/message_boxes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

// Read by WaitingForAttempts on every pass of the gate's loop and changed by tbtOKClick,
// ShowFailedAttempt and tbtCancelClick.
int Attempts = 0;
bool LoginOk = false;
bool ConnectionOk = false;
bool AbortLogin = false;
// False only when the first argument is NOCONNECT and AllowNoConnect holds. Attempts then check
// only the stored fallback credentials.
bool ConnectAllowed = false;
bool AllowOffline = false;

TfmSplash* fmSplash = nullptr;

namespace {

const char* const SettingsFileName = "IBN.ini";
const char* const ClosingCaption = "Завершение работы программы";
const char* const UnknownUserText = "Неудалось определить пользователя.\rОбратитесь за "
                                    "разъяснениями к системному администратору.";
const char* const StartFailedText = "Ошибка при запуске программы.";
const char* const NoConnectionText = "Ошибка соединения с базой данных.";
const char* const AlreadyRunningText =
    "Одновременно может быть запущена только одна копия программы";
const char* const AlreadyRunningCaption = "Программа уже запущена";
const char* const WarningText = "ВНИМАНИЕ! Соединенние с базой не установлено.\r\nДля "
                                "продолжения работы введите пароль администратора по умолчанию";

constexpr int MaxAttempts = 3;
constexpr int LoopPauseMs = 20;

// A scrambled value of IBN.ini, unscrambled and stripped; empty stays empty.
std::string ReadStoredCredential(const char* section, const char* key) {
    const std::string stored =
        ReadProfileString(WindowsProfilePath(SettingsFileName), section, key, "");
    // An absent key gives an empty string without being unscrambled.
    return stored.empty() ? stored : Trim(ScrambleText(stored, false));
}

std::vector<std::string> ProcessArguments() {
    QStringList arguments = QCoreApplication::arguments();
    std::vector<std::string> result;
    // Starts at 1 to skip the program's own name. Arguments are converted to CP1251 so that they
    // compare with Cp1251Upper results.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        result.push_back(QStringToCp1251(arguments[i]));
    }
    return result;
}

// The password edit shows "*" for every character, whatever the style's own choice.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFont SplashFont(int pixelHeight, bool bold = true) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// With the default invalid background only the text colours change, so a label keeps its parent's
// background.
void SetColours(QWidget* widget, const QColor& text, const QColor& background = QColor()) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    if (background.isValid()) {
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Window, background);
    }
    widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  const QFont& font, const QColor& colour) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    SetColours(label, colour);
    label->adjustSize();
    label->move(left, top);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& place, int fontHeight,
                    int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(place);
    edit->setFrame(false);
    edit->setFont(SplashFont(fontHeight));
    edit->setTextMargins(0, 0, 0, 0);
    edit->setMaxLength(maxLength);
    SetColours(edit, Qt::white, Qt::black);
    return edit;
}

// A later copy of the program asked this one to come to the front.
void BringWindowForward() {
    // Prefers the main form once it exists as a widget and falls back to the splash; does nothing
    // when neither exists.
    QObject* mainForm = Application != nullptr ? Application->MainForm() : nullptr;
    QWidget* window = mainForm != nullptr && mainForm->isWidgetType()
                          ? static_cast<QWidget*>(mainForm)
                          : static_cast<QWidget*>(fmSplash);
    if (window == nullptr) {
        return;
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// The gate gives up: the connection is closed and the subscription cancelled before the
// process ends.
bool EndGate() {
    if (dmMaster != nullptr && dmMaster->IBD.Connected()) {
        dmMaster->IBD.Close();
    }
    if (EventsRegistered()) {
        CancelEvents();
    }
    // EndProcess is a pointer. The return below is reached only when it points at a function that
    // returns.
    EndProcess(0);
    return false;
}

bool WaitingForAttempts() {
    // After a failed first attempt that also failed to connect, the loop stops unless
    // AllowOffline: Attempts is 1 and ConnectionOk false.
    return Attempts < MaxAttempts && !LoginOk && !AbortLogin &&
           (ConnectionOk || AllowOffline || Attempts == 0);
}

} // namespace

// Pointers so that the arguments' source and the way the process ends can be replaced.
std::vector<std::string> (*ProgramArguments)() = ProcessArguments;
void (*EndProcess)(int exitCode) = EndProcessCleanly;

void EndProcessCleanly(int exitCode) {
    if (Application != nullptr) {
        // std::exit unwinds no stack, so the components are destroyed and every C stream flushed
        // before it.
        Application->DestroyComponents();
    }
    std::fflush(nullptr);
    std::exit(exitCode);
}

std::string AutoLoginName() {
    const std::string name = ReadStoredCredential("ALN", "L");
    // "AUTO" is the login when the ALN section names none.
    return name.empty() ? "AUTO" : name;
}

std::string AutoLoginPassword() {
    return ReadStoredCredential("ALN", "P");
}

TfmSplash::TfmSplash(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("fmSplash"));
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(459, 300);
    // Centred on the primary screen; without one the form keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    CreateControls();
    SetKeyPreview(true);
    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    // Activation runs the same handler, so focus and the centred title are renewed each time the
    // form comes back.
    OnActivate = [this] { FormShow(); };
    OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
}

TfmSplash::~TfmSplash() {
    if (fmSplash == this) {
        fmSplash = nullptr;
    }
}

void TfmSplash::CreateControls() {
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 459, 300);
    Image1->setScaledContents(true);
    Q_INIT_RESOURCE(splash);
    Image1->setPixmap(QPixmap(QStringLiteral(":/login/splash.jpg")));

    const QColor yellow(Qt::yellow);
    Label6 = MakeLabel(this, "Label6", QStringLiteral("Пользователь: "), 13, 270, SplashFont(16),
                       yellow);
    Label7 =
        MakeLabel(this, "Label7", QStringLiteral("Пароль: "), 250, 271, SplashFont(16), yellow);
    // Starts at MaxAttempts and counts down in ShowFailedAttempt.
    lblCount = MakeLabel(this, "lblCount", QStringLiteral("3"), 426, 264, SplashFont(24), yellow);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(7, 8, 444, 253);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setWordWrap(true);
    lblTitle->setFont(SplashFont(24));
    SetColours(lblTitle, yellow);

    edLogin = MakeEdit(this, "edLogin", QRect(152, 275, 97, 17), 11, 10);
    medPassword = MakeEdit(this, "medPassword", QRect(328, 277, 57, 10), 13, 12);
    medPassword->setEchoMode(QLineEdit::Password);
    auto* passwordStyle = new StarPasswordStyle;
    passwordStyle->setParent(medPassword); // a widget does not own the style it is given
    medPassword->setStyle(passwordStyle);

    pnWarning = new QWidget(this);
    pnWarning->setObjectName(QStringLiteral("pnWarning"));
    pnWarning->setGeometry(7, 8, 438, 37);
    pnWarning->setAutoFillBackground(true);
    QPalette panel = pnWarning->palette();
    panel.setColor(QPalette::Window, panel.color(QPalette::Base));
    pnWarning->setPalette(panel);
    pnWarning->setFocusPolicy(Qt::TabFocus);
    pnWarning->hide();
    lbWarning = new QLabel(NormalizeLineBreaks(QString::fromUtf8(WarningText)), pnWarning);
    lbWarning->setObjectName(QStringLiteral("lbWarning"));
    lbWarning->setGeometry(5, 4, 376, 26);
    lbWarning->setFont(SplashFont(11, false));
    SetColours(lbWarning, Qt::red);

    setTabOrder(edLogin, medPassword);
    setTabOrder(medPassword, pnWarning);
}

// Only the login controls change; the image and title stay visible.
void TfmSplash::VisibleControls(bool visible) {
    for (QWidget* control : {static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7),
                             static_cast<QWidget*>(lblCount), static_cast<QWidget*>(edLogin),
                             static_cast<QWidget*>(medPassword)}) {
        control->setVisible(visible);
    }
    if (visible) {
        SetActiveControl(edLogin);
        edLogin->setFocus(Qt::OtherFocusReason); // a failure to take the focus is ignored
    }
}

void TfmSplash::FormCreate() {
    Attempts = 0;
}

void TfmSplash::FormShow() {
    if (!LoginOk && edLogin->isVisible() && edLogin->isEnabled()) {
        SetActiveControl(edLogin);
    }
    lblTitle->setText(Application != nullptr ? Application->Title() : QString());
    // Recentres the title on the image after its text changes.
    lblTitle->move((Image1->width() - lblTitle->width()) / 2, lblTitle->y());
}

// Enter and Escape are used up here: the edits do nothing with them, and a key that went on
// to the form would be previewed once more after an attempt that changed the window.
void TfmSplash::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    if (key == Qt::Key_Escape) {
        key = 0;
        tbtCancelClick();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        key = 0;
        tbtOKClick();
    }
}

void TfmSplash::tbtOKClick() {
    // Attempts stop counting once a login has succeeded.
    if (!LoginOk) {
        ++Attempts;
    }
    try {
        // The database is tried on the first attempt and, after that, only while the connection
        // works. If attempt 1 fails to connect, attempt 2 checks only the stored fallback
        // credentials.
        if (ConnectAllowed && (ConnectionOk || Attempts == 1)) {
            LoginOk = dmMaster->OperatorLogin(QStringToCp1251(edLogin->text()),
                                              QStringToCp1251(medPassword->text()), ConnectionOk,
                                              AbortLogin);
            // A registration failure that must end the program returns before the attempt is
            // counted as failed.
            if (AbortLogin) {
                Application->Terminate();
                return;
            }
            if (!ConnectionOk && AllowOffline) {
                LoginOk = CheckFallbackLogin();
            }
        } else {
            LoginOk = AllowOffline && CheckFallbackLogin();
        }
        if (LoginOk) {
            VisibleControls(false);
        } else {
            ShowFailedAttempt();
        }
    } catch (const std::exception&) {
        MessageBox(this, QString::fromUtf8(StartFailedText), QString::fromUtf8(ClosingCaption),
                   MB_OK | MB_ICONERROR);
        Application->Terminate();
        Attempts = MaxAttempts;
        Close();
    }
}

// The attempts left count down in lblCount; the last one in red. The typed texts stay.
void TfmSplash::ShowFailedAttempt() {
    // The third failure ends the program. The loop stops because Attempts has reached MaxAttempts,
    // not because of Terminate.
    if (Attempts == 1) {
        lblCount->setText(QStringLiteral("2"));
        SetActiveControl(edLogin);
    } else if (Attempts == 2) {
        lblCount->setText(QStringLiteral("1"));
        SetColours(lblCount, Qt::red);
    } else {
        MessageBox(this, QString::fromUtf8(UnknownUserText), QString::fromUtf8(ClosingCaption),
                   MB_OK | MB_ICONERROR);
        Application->Terminate();
    }
}

// Both are set, so the loop stops and LoginGate ends through EndGate.
void TfmSplash::tbtCancelClick() {
    Attempts = MaxAttempts;
    AbortLogin = true;
}

bool TfmSplash::CheckFallbackLogin() {
    const std::string login = ReadStoredCredential("SLN", "L");
    const std::string password = ReadStoredCredential("SLN", "P");
    // The warning panel shows whenever the fallback is checked, even if it fails.
    pnWarning->setVisible(true);
    // With neither value stored the fallback never accepts.
    if (login.empty() && password.empty()) {
        return false;
    }
    return QStringToCp1251(edLogin->text()) == login &&
           QStringToCp1251(medPassword->text()) == password;
}

bool LoginGate(bool allowOffline, bool skipInstanceCheck, bool showAlreadyRunning,
               int32_t appCode) {
    bool runningCopyFound = false;
    Attempts = 0;
    LoginOk = false;
    ConnectionOk = false;
    // Set first: WindowTag derives the tag from AppCode.
    AppCode = appCode;
    // The fonts' Cyrillic character set of the original toolkit needs nothing here: every
    // text is Unicode once it reaches a widget.

    if (!skipInstanceCheck) {
        // Only a copy that found no other tags itself, with BringWindowForward as the reaction to
        // a later copy.
        runningCopyFound = FindTaggedInstance(WindowTag());
        if (!runningCopyFound) {
            TagInstance(WindowTag(), BringWindowForward);
        }
    }
    if (runningCopyFound) {
        if (showAlreadyRunning) {
            MessageBox(nullptr, QString::fromUtf8(AlreadyRunningText),
                       QString::fromUtf8(AlreadyRunningCaption), MB_OK | MB_ICONINFORMATION);
        }
        ShowTaggedInstance(WindowTag());
        AbortLogin = true;
        return EndGate();
    }

    // The data module exists before the splash, whose handlers call dmMaster.
    Application->CreateForm<TdmMaster>();
    fmSplash = Application->CreateOwned<TfmSplash>();
    AllowOffline = allowOffline;
    AbortLogin = false;

    fmSplash->VisibleControls(false);
    fmSplash->Show();
    fmSplash->Repaint();

    const std::vector<std::string> arguments = ProgramArguments();
    ConnectAllowed =
        !(!arguments.empty() && Cp1251Upper(arguments[0]) == "NOCONNECT" && AllowNoConnect);
    if (AlwaysConnect) {
        ConnectAllowed = true;
    }
    fmSplash->pnWarning->setVisible(!ConnectAllowed);
    // When no connection is allowed, ConnectionOk is set to true. The loop then allows three
    // fallback attempts, and the no-connection message is skipped.
    ConnectionOk = !ConnectAllowed;

    // The first two arguments are used as login and password as they are; a failure falls through
    // to the interactive loop.
    if (arguments.size() >= 2 && InteractiveLogin && ConnectAllowed) {
        LoginOk = dmMaster->OperatorLogin(arguments[0], arguments[1], ConnectionOk, AbortLogin);
    }
    // Without interactive login the ALN credentials from IBN.ini are the only attempt.
    if (!InteractiveLogin && ConnectAllowed && !AbortLogin) {
        LoginOk =
            dmMaster->OperatorLogin(AutoLoginName(), AutoLoginPassword(), ConnectionOk, AbortLogin);
    }

    if (LoginOk || !InteractiveLogin || AbortLogin) {
        fmSplash->VisibleControls(false);
    } else {
        fmSplash->VisibleControls(true);
        // Each pass handles one message, drains the queue and pauses 20 ms; the handlers change
        // the globals that end the loop.
        while (WaitingForAttempts()) {
            Application->HandleMessage();
            Application->ProcessMessages();
            SleepMilliseconds(LoopPauseMs);
        }
    }
    // Taken before EndGate, which ends the process.
    const bool result = LoginOk;

    if (AbortLogin) {
        return EndGate();
    }
    // Warns without ending; the false result is returned to the caller.
    if (!ConnectionOk && !AllowOffline) {
        MessageBox(nullptr, QString::fromUtf8(NoConnectionText), QString::fromUtf8(ClosingCaption),
                   MB_OK | MB_ICONERROR);
    }
    return result;
}
