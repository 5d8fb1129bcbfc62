"""Resident memory of the current process, from /proc/self/status (Linux): what the memory
probes of the benchmark read in their fresh processes."""


def status(field: str) -> int:
    """A field of /proc/self/status in bytes, such as "VmRSS" or "VmHWM" (the peak)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(field)
