#pragma once

#include "platform/ui/form.h"

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

// Settings of this build of the startup gate.
// AllowNoConnect: a first command-line argument "NOCONNECT" (any case) forbids contacting the
// database. InteractiveLogin: log in from the command line and in the login window; off, one
// automatic login with the built-in account. AlwaysConnect: contact the database whatever the
// command line says.
constexpr bool AllowNoConnect = false;
constexpr bool InteractiveLogin = true;
constexpr bool AlwaysConnect = false;

// The built-in account of a build without interactive login. Nothing secret is built in: the
// values come from IBN.ini, section "ALN", keys "L" and "P", scrambled like the other
// credentials; the name defaults to "AUTO", the password to nothing.
std::string AutoLoginName();
std::string AutoLoginPassword();

// State of the gate, shared by LoginGate and the login window.
extern int Attempts;        // attempts made in the login window
extern bool LoginOk;        // the operator is logged in; the gate's result
extern bool ConnectionOk;   // no connection attempt has failed
extern bool AbortLogin;     // the process is to end
extern bool ConnectAllowed; // the database may be contacted
extern bool AllowOffline;   // the gate's first argument, for the login window

// The program's command-line arguments after its name, in code page 1251. Tests replace it.
extern std::vector<std::string> (*ProgramArguments)();
// Ends the process with an exit code once the gate gave up: by default the application's
// components are freed (dmMaster registers the stop and disconnects) and the process exits.
// Tests replace it to watch the end; the gate then returns false.
extern void (*EndProcess)(int exitCode);
void EndProcessCleanly(int exitCode);

// The login window: a picture with the program's title, the login and password edits with the
// attempts left, and a warning shown when the database is not contacted. Only the keyboard
// works it: Enter tries to log in, Escape gives up.
class TfmSplash : public TForm {
    Q_OBJECT
public:
    explicit TfmSplash(QWidget* parent = nullptr);
    ~TfmSplash() override;

    QLabel* Image1;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* lblCount;
    QLabel* lblTitle;
    QLineEdit* edLogin;
    QLineEdit* medPassword;
    QWidget* pnWarning;
    QLabel* lbWarning;

    // Shows or hides the login controls together; showing them puts the focus into edLogin.
    void VisibleControls(bool visible);

    void FormCreate();
    void FormShow();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // One login attempt with the typed login and password.
    void tbtOKClick();
    // Gives up the login: the process ends.
    void tbtCancelClick();
    // The typed login and password against the fallback credentials of IBN.ini (section
    // "SLN"), exactly; false when none are stored. Shows the warning panel.
    bool CheckFallbackLogin();

private:
    void CreateControls();
    void ShowFailedAttempt();
};

// The login window of the process; null while none exists.
extern TfmSplash* fmSplash;

// The startup gate: unless skipInstanceCheck, ends the process when a copy of the program with
// the same application code runs (after a notice when showAlreadyRunning); creates dmMaster and
// fmSplash, both owned by the application, and logs the operator in from the command line
// (login and password as the first two arguments) or in the login window with three attempts.
// With allowOffline, the fallback credentials let the operator in while the database cannot be
// reached. True when the operator is logged in. When the login is given up, it closes the
// connection and ends the process.
bool LoginGate(bool allowOffline, bool skipInstanceCheck, bool showAlreadyRunning, int32_t appCode);
