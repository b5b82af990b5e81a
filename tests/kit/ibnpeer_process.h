#pragma once

// Starting tools/ibnpeer as a child process against a test database.

#include "tests/kit/test_kit.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts ibnpeer in process as `ibnpeer MODE --database DB --login LOGIN OPTIONS...`. The
// server's administrator and the operator's password reach the child through its
// environment, never its command line. Set the process's channel mode before calling.
void StartIbnpeer(QProcess& process, const TestDatabase& database, const QString& mode,
                  const QString& login, const QString& password, const QStringList& options);
