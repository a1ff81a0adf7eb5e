"""Runs inside the emulated guest: takes the commands that the host's
launcher (guest.py run) leaves as request files in the build tree, which
both share, runs each as it comes, several at a time, and leaves its
output and exit status beside it.

usage: agent.py BUILD   (requests in BUILD/guest/requests/)

A request <id>.json holds {"argv", "cwd", "env"}; the agent writes
<id>.out (standard output and error, in the order written) and then
<id>.status (the exit status, 128 + the signal for a signal), each
complete before it appears. A file <id>.cancel ends the command; a file
named "halt" ends the agent, and with it the guest.
"""

import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

POLL_SECONDS = 0.1


def write_atomically(path, text):
    partial = path.with_name(path.name + ".partial")
    partial.write_text(text)
    os.replace(partial, path)


def serve(request, running):
    identity = request.stem
    folder = request.parent
    try:
        order = json.loads(request.read_text())
        with open(folder / f"{identity}.out.partial", "wb") as out:
            process = subprocess.Popen(order["argv"], cwd=order["cwd"], env=order["env"],
                                       stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT, start_new_session=True)
            running[identity] = process
            status = process.wait()
        os.replace(folder / f"{identity}.out.partial", folder / f"{identity}.out")
        code = status if status >= 0 else 128 - status
    except (OSError, ValueError, KeyError) as error:
        write_atomically(folder / f"{identity}.out", f"guest agent: cannot run it: {error}\n")
        code = 126
    finally:
        running.pop(identity, None)
    write_atomically(folder / f"{identity}.status", f"{code}\n")


def main():
    requests = Path(sys.argv[1]) / "guest" / "requests"
    requests.mkdir(parents=True, exist_ok=True)
    running = {}
    started = set()
    (requests.parent / "ready").write_text(f"{os.uname().release}\n")
    print("guest agent: ready", flush=True)
    while not (requests / "halt").exists():
        for request in sorted(requests.glob("*.json")):
            if request.stem not in started:
                started.add(request.stem)
                threading.Thread(target=serve, args=(request, running), daemon=True).start()
        for cancel in requests.glob("*.cancel"):
            process = running.get(cancel.stem)
            if process:
                os.killpg(process.pid, signal.SIGKILL)
            cancel.unlink(missing_ok=True)
        time.sleep(POLL_SECONDS)
    for process in list(running.values()):
        os.killpg(process.pid, signal.SIGKILL)
    print("guest agent: halted", flush=True)


if __name__ == "__main__":
    main()
