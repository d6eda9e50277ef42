#!/usr/bin/env python3
"""A board that floods the line, for the Windows window's flood test.

    flood-board.py DIR PORT [RATE]

Publishes a pseudo-terminal as DIR/comPORT (Wine's dosdevices: the program opens it as
COMPORT) and sends RATE bytes a second (default 300000): status reports counting through
the minutes of the day at 25.0 degrees for about three seconds, then the report 12:34 12.3,
then reports counting on from 12:35 at 12.3 degrees, until it is ended. 12.3 shows only
once every byte before the 12:34 report has been delivered, in order. Prints "flooding" when the first bytes went out
and "last report after N bytes in S s (R kB/s)" after the 12:34 one: a line that takes
the bytes more slowly than RATE holds the writes, and the time lost is not made up.
"""
import os
import signal
import sys
import time
import tty

directory, port = sys.argv[1], int(sys.argv[2])
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 300000


def report(hour, minute, tenths):
    # One byte a digit: the field in the high nibble, the digit in the low one.
    digits = [tenths // 100, tenths // 10 % 10, tenths % 10, hour // 10, hour % 10,
              minute // 10, minute % 10]
    return bytes(field << 4 | d for field, d in enumerate(digits))


# Ended with SIGTERM: the link is taken down on the way out.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

master, slave = os.openpty()
tty.setraw(slave)  # kept open, so that the line stays up between the program's opens
link = os.path.join(directory, "com%d" % port)
if os.path.lexists(link):
    os.unlink(link)
os.symlink(os.ttyname(slave), link)

day = b"".join(report(m // 60, m % 60, 250) for m in range(1440))
counting = day * max(1, 3 * rate // len(day))
last = report(12, 34, 123)
after = b"".join(report((m // 60) % 24, m % 60, 123) for m in range(12 * 60 + 35, 12 * 60 + 35 + 1440))

chunk = 4096
start = None
sent = 0
first = None
total = 0


def send(data):
    global start, sent, first, total
    for i in range(0, len(data), chunk):
        os.write(master, data[i:i + chunk])
        if start is None:
            start = first = time.monotonic()
            print("flooding", flush=True)
        sent += len(data[i:i + chunk])
        total += len(data[i:i + chunk])
        # Paced at `rate`; a line nobody reads holds the writes, and the time lost then is
        # not made up with a burst.
        ahead = start + sent / rate - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
        elif ahead < -0.1:
            start, sent = time.monotonic(), 0


try:
    send(counting)
    send(last)
    took = time.monotonic() - first
    print("last report after %d bytes in %.1f s (%.0f kB/s)" % (total, took, total / took / 1000),
          flush=True)
    while True:
        send(after)
except (KeyboardInterrupt, OSError):
    pass
finally:
    if os.path.islink(link):
        os.unlink(link)
