/*
 * Shuts the database client down, giving the application-stopped reason.
 */
#include "platform/db/client_shutdown.h"

#include <ibase.h>

void ShutdownDatabaseClient() noexcept {
    fb_shutdown(0, fb_shutrsn_app_stopped);
}
