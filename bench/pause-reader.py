#!/usr/bin/env python3
"""TCP to serial through the real velkbrix binary while the serial side stops reading.

A server on 127.0.0.1 sends pseudo-random bytes, at once (rate 0) or paced; the
reader on the pseudo-terminal reads nothing for PAUSE seconds (2) from the start,
then everything. Prints how much arrived byte-exact and in order, and the bridge's
peak resident memory.

usage: bench/pause-reader.py build/velkbrix RATE BYTES [PAUSE]
  e.g. bench/pause-reader.py build/velkbrix 0 200000
       bench/pause-reader.py build/velkbrix 10000000 40000000
"""
import os, pty, random, select, shutil, socket, subprocess, sys, tempfile, time, tty

binary, rate, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
pause = float(sys.argv[4]) if len(sys.argv) > 4 else 2.0

folder = tempfile.mkdtemp(prefix="velk-pause-")
shutil.copy(binary, os.path.join(folder, "velkbrix"))
master, slave = pty.openpty()
tty.setraw(slave)
os.set_blocking(master, False)
os.symlink(os.ttyname(slave), os.path.join(folder, "com1"))
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(os.path.join(folder, "velkbrix.ini"), "w") as f:
    f.write("CONFIGURATION\r\nComm Port=1\r\nBaud Rate=115200\r\nServer IP Address=127.0.0.1\r\n"
            "Server IP Port=%d\r\nAuto Connect=No\r\n" % listener.getsockname()[1])
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
bridge = subprocess.Popen([os.path.join(folder, "velkbrix")], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
listener.settimeout(10)
conn, _ = listener.accept()
conn.setblocking(False)

rng = random.Random(7)
load = rng.randbytes(size)
sent = 0
view = memoryview(load)
received = bytearray()
start = time.monotonic()
last_byte = start
while True:
    now = time.monotonic()
    due = size if rate == 0 else min(size, int(rate * (now - start)))
    if sent < due:
        try:
            sent += conn.send(view[sent:due])
        except BlockingIOError:
            pass
    reading = now - start >= pause
    wants_write = [conn] if sent < size else []
    r, w, _ = select.select([master] if reading else [], wants_write, [], 0.005)
    if master in r:
        try:
            chunk = os.read(master, 65536)
            received += chunk
            last_byte = time.monotonic()
        except BlockingIOError:
            pass
    if len(received) >= size:
        break
    if reading and time.monotonic() - max(last_byte, start + pause) > 5:
        break
    if time.monotonic() - start > 120:
        break

peak_kb = 0
with open("/proc/%d/status" % bridge.pid) as f:
    for line in f:
        if line.startswith("VmHWM:"):
            peak_kb = int(line.split()[1])
bridge.terminate()
bridge.wait(5)
exact = 0
while exact < len(received) and exact < size and received[exact] == load[exact]:
    exact += 1
print("rate=%s bytes=%d sent=%d received=%d exact-prefix=%d delivered=%.1f%% whole=%s "
      "seconds=%.2f peak-rss=%d KiB" % (
          "burst" if rate == 0 else "%d/s" % rate, size, sent, len(received), exact,
          100.0 * exact / size, bytes(received) == load, last_byte - start, peak_kb))
shutil.rmtree(folder)
