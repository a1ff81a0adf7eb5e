#!/bin/busybox sh
# The guest's first process: mounts the host's root read-only (9p) with a
# writable layer in memory over it, the build tree writable where it is on
# the host, and runs the agent there until it ends; then powers off. Its
# console (the serial port) is the guest's log.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules); do
    insmod "/lib/modules/$module" || echo "guest: cannot load $module"
done
set -- $(cat /proc/cmdline)
for word in "$@"; do
    case "$word" in
        guest.build=*) build="${word#guest.build=}" ;;
        guest.agent=*) agent="${word#guest.agent=}" ;;
        guest.python=*) python="${word#guest.python=}" ;;
        guest.watch=*) watch="${word#guest.watch=}" ;;
    esac
done
# The loopback interface, and the host's name, which its /etc/hosts gives
# an address: programs that look up their own host (Wine does) find it at
# once instead of asking a name server that no network reaches.
ifconfig lo 127.0.0.1 up
mkdir -p /host /layer /root
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=mmap,msize=4194304 root /host \
    || { echo "guest: cannot mount the host's root"; poweroff -f; }
mount -t tmpfs -o size=2g tmpfs /layer
mkdir -p /layer/upper /layer/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/layer/upper,workdir=/layer/work /root \
    || { echo "guest: cannot lay a writable layer over the host's root"; poweroff -f; }
hostname -F /root/etc/hostname 2>/dev/null || hostname localhost
mount -t proc proc /root/proc
mount -t sysfs sysfs /root/sys
mount -t devtmpfs devtmpfs /root/dev
mkdir -p /root/dev/pts /root/dev/shm
mount -t devpts devpts /root/dev/pts
mount -t tmpfs tmpfs /root/dev/shm
# The host's /tmp stays visible (the sources or the build tree may lie
# there), written to in the layer in memory. Last, the build tree is cached here like a local disk: Wine maps
# a program's sections from its file, which 9p without a cache does not
# give it whole. Nothing on the host writes in it while the guest runs but
# the requests, in a folder of their own that is never cached.
mkdir -p "/root$build"
mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose,msize=4194304 build "/root$build" \
    || { echo "guest: cannot mount the build tree $build"; poweroff -f; }
mount -t 9p -o trans=virtio,version=9p2000.L,cache=none,msize=4194304 requests \
    "/root$build/guest" || { echo "guest: cannot mount $build/guest"; poweroff -f; }
echo "guest: ready, 32-bit programs: $(cat /proc/sys/abi/vsyscall32 2>/dev/null || echo '?')"
# On request (GUEST_WATCH=seconds on the host), the guest's memory and its
# busiest processes on the console now and then: read from /proc here,
# outside the host's file systems, so that it is written even when those
# are what the guest waits for.
if [ -n "$watch" ]; then
    while sleep "$watch"; do
        echo "guest watch: $(grep -E '^(MemFree|MemAvailable|Cached):' /proc/meminfo | tr -s ' ' | tr '\n' ' ')"
        ps -o pid,stat,rss,args 2>/dev/null | sort -k3 -n -r | head -8
    done &
fi
chroot /root "$python" "$agent" "$build"
echo "guest: the agent ended with status $?"
sync
poweroff -f
