// The process's own memory, as the kernel reports it.
#pragma once

namespace sim {

// Resident memory (VmRSS) in KiB, or -1 when /proc does not say.
long resident_kib();

}  // namespace sim
