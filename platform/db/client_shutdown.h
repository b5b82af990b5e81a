#pragma once

// Ends every attachment this process still holds and stops the client library's threads,
// those of an engine loaded for local (embedded) access included, waiting until they are
// gone. Meant for the very end of a process, after every database is closed: the library
// is not used again afterwards. Never raises.
void ShutdownDatabaseClient() noexcept;
