"""The processor's own counters, where the machine gives them: whether the
kernel opens a hardware counter for a process (perf_event_open), and, where
it does and Linux's perf is installed, each computation's cycles,
instructions, branch misses and cache misses read by `perf stat` around
its count driver. Many machines give none (a virtual machine, a container,
a kernel with no event source for its CPU): the figures shown are then
the simulation's alone, and this says so in one line."""

import ctypes
import errno
import os
import platform
import subprocess

from report.core import processes


# perf_event_open's number on the architectures the tools run on.
_SYSCALL = {"x86_64": 298, "i386": 336, "i686": 336, "aarch64": 241, "armv7l": 364}

# struct perf_event_attr, as far as version 0 of it goes (64 bytes).
class _Attr(ctypes.Structure):
    _fields_ = [("type", ctypes.c_uint32), ("size", ctypes.c_uint32),
                ("config", ctypes.c_uint64), ("sample_period", ctypes.c_uint64),
                ("sample_type", ctypes.c_uint64), ("read_format", ctypes.c_uint64),
                ("flags", ctypes.c_uint64), ("wakeup_events", ctypes.c_uint32),
                ("bp_type", ctypes.c_uint32), ("config1", ctypes.c_uint64)]


_HARDWARE, _CPU_CYCLES = 0, 0
_DISABLED, _EXCLUDE_KERNEL, _EXCLUDE_HV = 1 << 0, 1 << 5, 1 << 6

# What perf stat is asked for, by its names, and what each is called here.
EVENTS = {"cycles": "cycles", "instructions": "instructions",
          "branch-misses": "branch_misses", "cache-misses": "cache_misses"}


def open_cycles():
    """None where the kernel opens a cycles counter for this process; else
    why not, in words: "no such device (the kernel has no event source for
    this CPU)"."""
    number = _SYSCALL.get(platform.machine())
    if number is None:
        return f"no perf_event_open on {platform.machine()}"
    attr = _Attr(type=_HARDWARE, size=ctypes.sizeof(_Attr), config=_CPU_CYCLES,
                 flags=_DISABLED | _EXCLUDE_KERNEL | _EXCLUDE_HV)
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.syscall(number, ctypes.byref(attr), 0, -1, -1, 0)
    if fd >= 0:
        os.close(fd)
        return None
    code = ctypes.get_errno()
    why = os.strerror(code).lower()
    if code in (errno.ENOENT, errno.ENODEV, errno.EOPNOTSUPP):
        return f"{why}: the kernel has no event source for this CPU"
    if code in (errno.EACCES, errno.EPERM):
        return (f"{why}: the kernel allows none to this user "
                "(/proc/sys/kernel/perf_event_paranoid)")
    return why


def parse_stat(text):
    """{name: count} of `perf stat -x,` output (its standard error): one
    "value,unit,event,..." line per event; an event perf could not count
    ("<not counted>", "<not supported>") is left out."""
    found = {}
    for line in text.splitlines():
        fields = line.split(",")
        if len(fields) < 3 or not fields[0].strip().isdigit():
            continue
        event = fields[2].split(":")[0].strip()
        if event in EVENTS:
            found[EVENTS[event]] = int(fields[0])
    return found


def stat(perf, command, cwd=None, what=None):
    """The counters of one run of command: {name: count}."""
    done = processes.run([perf, "stat", "-x,", "-e", ",".join(EVENTS), "--", *map(str, command)],
                         cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         check=False, what=what)
    return parse_stat(done.stderr or "")


def computation(perf, driver, index, cwd=None, what=None):
    """One computation's counters, as the instructions job counts its
    instructions: a run of its driver that builds its input and makes it,
    less one that only builds it; {} where perf counted nothing."""
    full = stat(perf, [driver, index, "--prepare-make"], cwd, what)
    prepared = stat(perf, [driver, index, "--prepare-only"], cwd, what)
    return {name: full[name] - prepared.get(name, 0) for name in full}
