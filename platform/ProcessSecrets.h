#pragma once

// Keeps what the process holds (the passwords of the projects) out of core dumps: no core file
// is written, and other processes of the same user cannot read the process's memory.
// Returns false when the system refused.
bool keepSecretsOutOfDumps();
