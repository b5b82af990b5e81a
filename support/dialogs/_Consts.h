#pragma once

#include <QString>

// Localizable texts of the message dialog, looked up each time a dialog is built
// (QCoreApplication::translate, context "_Consts").

// Window captions of the dialog kinds 0 to 4 (warning, error, information, confirmation,
// shutdown).
QString MessageKindCaption(int kind);

// Captions of the buttons 0 to 10 (Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll,
// YesToAll, Help).
QString MessageButtonCaption(int button);
