"""An emulated machine for the 32-bit Windows programs, where this machine's
kernel runs no 32-bit program and so no 32-bit Wine: QEMU, in pure
emulation, boots Debian's own kernel (which runs them), mounts this
machine's root read-only with a writable layer in memory over it, and the
build tree writable where it is here; Wine, installed here, then runs
inside. One boot serves the whole test suite: each test's command is left
for the guest's agent as a request file in the build tree, and its output
and exit status come back the same way.

usage: guest.py probe                         exit 0 where this kernel runs 32-bit programs
       guest.py boot --build DIR [--cpus N]   fetch the kernel (once), start the guest
       guest.py run --build DIR [--name NAME] [--limit S] [--silence S] -- COMMAND...
                                              run COMMAND in the guest, in this folder;
                                              end it (and say so, naming NAME) when it
                                              runs S seconds in all, or S seconds
                                              without writing anything
       guest.py halt --build DIR              end the guest

Everything the guest needs comes from Debian's packages: the kernel
package (fetched with apt-get download, unpacked with dpkg-deb, never
installed), qemu-system-x86 and busybox-static.
"""

import argparse
import gzip
import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
KERNEL_PACKAGE = "linux-image-amd64"
# What the init loads, with what they need: the virtio bus, the 9p file
# system over it, and overlayfs.
MODULES = ("virtio_pci", "9pnet_virtio", "9p", "overlay")
BOOT_SECONDS = 300          # an emulated boot takes seconds; a hang is ended after this
BOOT_ATTEMPTS = 3           # a hung or failed boot is made again, twice at most
HALT_SECONDS = 60
MEMORY_MIB = 4096
CPU = "Haswell-noTSX"
KERNEL_OPTIONS = ""
POLL_SECONDS = 0.2
# What a command may take in the guest unless its test says otherwise: an
# emulated run is some 20 times as slow as here, but one that writes nothing
# for ten minutes is stuck, not slow.
LIMIT_SECONDS = 1800
SILENCE_SECONDS = 600
CANCEL_SECONDS = 30         # for the agent to end a cancelled command
# The emulated processors: one. Each is a thread of QEMU that runs flat out
# while its processor is busy. With 15 processors on 15 cores, four Wine
# tests and the agent itself stood still for 24 minutes (QEMU serves the
# guest's files from threads of its own, which then got no core); with 4 on
# 15, one full run of the suite in three hung the same way, every
# processor busy and nothing in the guest, not even a shell reading /proc
# for the console, getting on. With one, the whole suite ran through (6 min
# 38 s here, the prefix made) and the route's tests in 3 min 25 s on two
# cores; GUEST_CPUS asks for more.
MAX_CPUS = 1


def default_cpus():
    """The processors to emulate (GUEST_CPUS, where set): a few, one fewer
    than this process may run on (its affinity, which taskset narrows), one
    at least."""
    if os.environ.get("GUEST_CPUS", "").isdigit():
        return max(1, int(os.environ["GUEST_CPUS"]))
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 1
    return max(1, min(MAX_CPUS, cores - 1))


class Missing(SystemExit):
    """A missing package, named in one line with the command that installs it."""

    def __init__(self, what, package):
        super().__init__(f"guest: {what} is missing; install it with: apt-get install {package}")


def folder(build):
    return Path(build).resolve() / "guest"


# ---------------------------------------------------------------------------
# Whether this kernel runs 32-bit programs: a 32-bit x86 program of our own
# that only exits with status 0.

def probe_program():
    code = bytes([0xB8, 0x01, 0, 0, 0,      # mov eax, 1 (exit)
                  0x31, 0xDB,               # xor ebx, ebx
                  0xCD, 0x80])              # int 0x80
    base, header_size, entry_size = 0x08048000, 52, 32
    start = header_size + entry_size
    elf = struct.pack("<4sBBBB8xHHIIIIIHHHHHH", b"\x7fELF", 1, 1, 1, 0, 2, 3, 1,
                      base + start, header_size, 0, 0, header_size, entry_size, 1, 0, 0, 0)
    segment = struct.pack("<IIIIIIII", 1, 0, base, base, start + len(code), start + len(code),
                          5, 0x1000)
    return elf + segment + code


def runs_32_bit_programs():
    with tempfile.TemporaryDirectory(prefix="probe32-") as scratch:
        program = Path(scratch) / "probe"
        program.write_bytes(probe_program())
        program.chmod(0o755)
        try:
            return subprocess.run([program], check=False, timeout=10).returncode == 0
        except OSError:
            return False


# ---------------------------------------------------------------------------
# The kernel and the initial file system.

def fetch_kernel(guest):
    """Debian's kernel package, downloaded and unpacked once into guest/kernel."""
    unpacked = guest / "kernel"
    found = sorted(unpacked.glob("boot/vmlinuz-*"))
    if found:
        return found[-1], unpacked
    if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
        raise SystemExit("guest: apt-get and dpkg-deb are needed to fetch Debian's kernel "
                         "package")
    depends = subprocess.run(["apt-cache", "depends", KERNEL_PACKAGE], capture_output=True,
                             text=True, check=False).stdout
    packages = [line.split(":", 1)[1].strip() for line in depends.splitlines()
                if line.strip().startswith("Depends:") and "linux-image-" in line]
    if not packages:
        raise SystemExit(f"guest: apt-cache knows no {KERNEL_PACKAGE}; run apt-get update")
    download = guest / "download"
    download.mkdir(parents=True, exist_ok=True)
    download.chmod(0o777)       # apt-get downloads as its own user where it can
    print(f"guest: fetching {packages[0]} (apt-get download)", flush=True)
    subprocess.run(["apt-get", "download", "-q", packages[0]], cwd=download, check=True,
                   stderr=subprocess.DEVNULL)
    archive = next(download.glob("*.deb"))
    partial = guest / "kernel.partial"
    shutil.rmtree(partial, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", archive, partial], check=True)
    shutil.rmtree(unpacked, ignore_errors=True)
    partial.rename(unpacked)
    archive.unlink()
    return sorted(unpacked.glob("boot/vmlinuz-*"))[-1], unpacked


def module_paths(unpacked):
    """The modules to load, each after those it depends on (from each
    module's own "depends=" field)."""
    tree = next((unpacked / "lib" / "modules").iterdir())
    by_name = {}
    for path in tree.rglob("*.ko"):
        by_name[path.stem.replace("-", "_")] = path
    ordered = []

    def add(name):
        name = name.replace("-", "_")
        path = by_name.get(name)
        if path is None:
            raise SystemExit(f"guest: the kernel package has no module {name}")
        if path in ordered:
            return
        for field in path.read_bytes().split(b"\0"):
            if field.startswith(b"depends="):
                for needed in filter(None, field[len(b"depends="):].decode().split(",")):
                    add(needed)
        ordered.append(path)

    for name in MODULES:
        add(name)
    return tree, ordered


def cpio(entries):
    """A newc cpio archive of (name, mode, data or link target)."""
    out = io.BytesIO()
    for inode, (name, mode, data) in enumerate(entries + [("TRAILER!!!", 0, b"")], start=1):
        encoded = name.encode() + b"\0"
        header = b"070701" + b"".join(f"{v:08x}".encode() for v in (
            inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0))
        out.write(header + encoded)
        out.write(b"\0" * (-out.tell() % 4))
        out.write(data)
        out.write(b"\0" * (-out.tell() % 4))
    return out.getvalue()


def initramfs(unpacked, target):
    busybox = Path("/bin/busybox")
    if not busybox.is_file() or b"ld-linux" in busybox.read_bytes()[:4096]:
        raise Missing("busybox-static (a busybox that needs no library)", "busybox-static")
    tree, modules = module_paths(unpacked)
    directory, regular, link = 0o040755, 0o100755, 0o120777
    entries = [(d, directory, b"") for d in ("bin", "dev", "proc", "sys", "lib",
                                             "lib/modules")]
    entries.append(("bin/busybox", regular, busybox.read_bytes()))
    entries.append(("bin/sh", link, b"busybox"))
    entries.append(("init", regular, (HERE / "init.sh").read_bytes()))
    names = []
    for path in modules:
        entries.append((f"lib/modules/{path.name}", 0o100644, path.read_bytes()))
        names.append(path.name)
    entries.append(("modules", 0o100644, ("\n".join(names) + "\n").encode()))
    target.write_bytes(gzip.compress(cpio(entries), compresslevel=1))


# ---------------------------------------------------------------------------
# The guest.

def qemu_program():
    found = shutil.which("qemu-system-x86_64")
    if not found:
        raise Missing("qemu-system-x86_64", "qemu-system-x86")
    return found


def alive(guest):
    pid_file = guest / "qemu.pid"
    if not pid_file.is_file():
        return False
    try:
        pid = int(pid_file.read_text())
        os.kill(pid, 0)
    except (ValueError, OSError):
        return False
    # A finished child that nobody waited for is a zombie: not alive.
    try:
        state = Path(f"/proc/{pid}/stat").read_text().split(") ", 1)[1][0]
        return state != "Z"
    except (OSError, IndexError):
        return False


def console_tail(guest, lines=40):
    log = guest / "console.log"
    text = log.read_text(errors="replace") if log.is_file() else ""
    return f"guest: its console ({log}), last {lines} lines:\n" + "\n".join(
        text.splitlines()[-lines:])


def boot(build, cpus):
    guest = folder(build)
    guest.mkdir(parents=True, exist_ok=True)
    if alive(guest):
        halt(build)
    qemu = qemu_program()
    kernel, unpacked = fetch_kernel(guest)
    initramfs(unpacked, guest / "initramfs.cpio.gz")
    requests = guest / "requests"
    shutil.rmtree(requests, ignore_errors=True)
    requests.mkdir()
    (guest / "ready").unlink(missing_ok=True)
    python = shutil.which("python3") or sys.executable
    command = [
        qemu, "-machine", "q35", "-accel", "tcg,thread=multi", "-cpu", os.environ.get("GUEST_CPU", CPU),
        "-smp", str(cpus), "-m", str(MEMORY_MIB), "-display", "none", "-no-reboot",
        "-monitor", "none", "-serial", f"file:{guest / 'console.log'}",
        "-kernel", kernel, "-initrd", guest / "initramfs.cpio.gz",
        "-append", f"console=ttyS0 panic=-1 loglevel=4 {os.environ.get('GUEST_KERNEL_OPTIONS', KERNEL_OPTIONS)} "
                   f"guest.build={Path(build).resolve()} "
                   + (f"guest.watch={os.environ['GUEST_WATCH']} " if os.environ.get("GUEST_WATCH")
                      else "") +
                   f"guest.agent={HERE / 'agent.py'} guest.python={os.path.realpath(python)}",
        "-virtfs", "local,path=/,mount_tag=root,readonly=on,security_model=none,multidevs=remap",
        "-virtfs", f"local,path={Path(build).resolve()},mount_tag=build,security_model=none,"
                   "multidevs=remap",
        "-virtfs", f"local,path={guest},mount_tag=requests,security_model=none,multidevs=remap",
    ]
    # An emulated boot that hangs (seen once in CI: not a line on the
    # console in five minutes, where the run before came up in under one)
    # or whose QEMU fails is ended and made again before the guest is
    # given up.
    for attempt in range(1, BOOT_ATTEMPTS + 1):
        started = time.monotonic()
        process = subprocess.Popen([str(c) for c in command], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL,
                                   stderr=open(guest / "qemu.log", "w"), start_new_session=True)
        (guest / "qemu.pid").write_text(f"{process.pid}\n")
        while not (guest / "ready").is_file():
            if process.poll() is not None:
                # QEMU itself may fail as it starts (an assertion of its
                # MSI-X emulation ended one run with SIGABRT in 11 s).
                ended = (f"guest: QEMU ended with status {process.returncode} before the "
                         f"guest was ready ({(guest / 'qemu.log').read_text()[-500:]})")
                if attempt < BOOT_ATTEMPTS:
                    print(ended + ": booted once more")
                    break
                raise SystemExit(ended + "\n" + console_tail(guest))
            if time.monotonic() - started > BOOT_SECONDS:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                if attempt < BOOT_ATTEMPTS:
                    print(f"guest: not ready after {BOOT_SECONDS} s: ended, and booted once "
                          "more\n" + console_tail(guest, 5))
                    break
                raise SystemExit(f"guest: not ready after {BOOT_SECONDS} s, "
                                 f"{BOOT_ATTEMPTS} times: ended\n" + console_tail(guest))
            time.sleep(POLL_SECONDS)
        else:
            break
    print(f"guest: ready in {time.monotonic() - started:.1f} s ({cpus} processors, kernel "
          f"{(guest / 'ready').read_text().strip()}); its console: {guest / 'console.log'}")


def run(build, command, name=None, limit=LIMIT_SECONDS, silence=SILENCE_SECONDS):
    """Runs command in the guest, in this folder, with this environment;
    prints its output and returns its exit status. A command that runs
    limit seconds in all, or silence seconds without writing anything, is
    ended, and named in one line; its status is then 124."""
    guest = folder(build)
    requests = guest / "requests"
    if not alive(guest) or not (guest / "ready").is_file():
        print("guest: not running (the fixture guest.boot starts it)\n" + console_tail(guest))
        return 125
    identity = uuid.uuid4().hex
    order = {"argv": command, "cwd": os.getcwd(), "env": dict(os.environ)}
    partial = requests / f"{identity}.json.partial"
    partial.write_text(json.dumps(order))
    os.replace(partial, requests / f"{identity}.json")

    def cancel(*_):
        (requests / f"{identity}.cancel").write_text("")
        sys.exit(130)
    signal.signal(signal.SIGTERM, cancel)
    signal.signal(signal.SIGINT, cancel)
    status_file = requests / f"{identity}.status"
    output = requests / f"{identity}.out.partial"
    what = name or (Path(command[0]).name if command else "the command")
    started = last_output = time.monotonic()
    written = 0
    while not status_file.is_file():
        if not alive(guest):
            print("guest: the guest ended while the command ran\n" + console_tail(guest))
            return 125
        now = time.monotonic()
        try:
            size = output.stat().st_size
        except OSError:
            size = written
        if size != written:
            written, last_output = size, now
        overrun = None
        if now - started > limit:
            overrun = f"{what}: not done in {limit:g} s in the guest"
        elif now - last_output > silence:
            overrun = f"{what}: no output for {silence:g} s in the guest"
        if overrun:
            return end_overrun(guest, requests, identity, overrun)
        time.sleep(POLL_SECONDS)
    sys.stdout.buffer.write((requests / f"{identity}.out").read_bytes())
    sys.stdout.flush()
    status = int(status_file.read_text())
    for leftover in requests.glob(f"{identity}.*"):
        leftover.unlink(missing_ok=True)
    return status


def end_overrun(guest, requests, identity, overrun):
    """Cancels a command that overran its limit, shows what it wrote, and
    says so in one line last."""
    (requests / f"{identity}.cancel").write_text("")
    deadline = time.monotonic() + CANCEL_SECONDS
    while not (requests / f"{identity}.status").is_file() and time.monotonic() < deadline \
            and alive(guest):
        time.sleep(POLL_SECONDS)
    for kind in ("out", "out.partial"):
        written = requests / f"{identity}.{kind}"
        if written.is_file():
            sys.stdout.buffer.write(written.read_bytes()[-20000:])
            break
    ended = (requests / f"{identity}.status").is_file()
    print(f"\n{overrun}: ended" + ("" if ended else
                                  f" (the agent did not end it within {CANCEL_SECONDS} s)"))
    sys.stdout.flush()
    for leftover in requests.glob(f"{identity}.*"):
        leftover.unlink(missing_ok=True)
    return 124


def halt(build):
    guest = folder(build)
    if not alive(guest):
        return 0
    pid = int((guest / "qemu.pid").read_text())
    (guest / "requests" / "halt").write_text("")
    deadline = time.monotonic() + HALT_SECONDS
    while alive(guest) and time.monotonic() < deadline:
        time.sleep(POLL_SECONDS)
    if alive(guest):
        os.killpg(pid, signal.SIGKILL)
        print(f"guest: did not power off within {HALT_SECONDS} s: ended\n" + console_tail(guest))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("probe", "boot", "run", "halt"))
    parser.add_argument("--build", default=".")
    parser.add_argument("--cpus", type=int, default=default_cpus())
    parser.add_argument("--name", help="the command's name in the line that ends it")
    parser.add_argument("--limit", type=float, default=LIMIT_SECONDS)
    parser.add_argument("--silence", type=float, default=SILENCE_SECONDS)
    arguments = sys.argv[1:]
    command = []
    if "--" in arguments:
        split = arguments.index("--")
        arguments, command = arguments[:split], arguments[split + 1:]
    options = parser.parse_args(arguments)
    if options.action == "probe":
        sys.exit(0 if runs_32_bit_programs() else 1)
    if options.action == "boot":
        boot(options.build, options.cpus)
    elif options.action == "run":
        sys.exit(run(options.build, command, options.name, options.limit, options.silence))
    else:
        sys.exit(halt(options.build))


if __name__ == "__main__":
    main()
