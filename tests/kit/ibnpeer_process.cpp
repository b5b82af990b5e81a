#include "tests/kit/ibnpeer_process.h"

#include <QProcessEnvironment>

void StartIbnpeer(QProcess& process, const TestDatabase& database, const QString& mode,
                  const QString& login, const QString& password, const QStringList& options) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ISC_USER", QString::fromStdString(database.Server().User));
    environment.insert("ISC_PASSWORD", QString::fromStdString(database.Server().Password));
    environment.insert("IBNPEER_PASSWORD", password);
    process.setProcessEnvironment(environment);
    QStringList arguments{mode, "--database", QString::fromStdString(database.ConnectionName()),
                          "--login", login};
    arguments << options;
    process.start(OMS_IBNPEER, arguments);
}
