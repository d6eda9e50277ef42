# Debian's Orca (/usr/bin/orca) with its debug log written line by line:
#   orca-logged.py LOG ORCA-ARGUMENTS...
# Orca's own --debug-file keeps up to 8 KiB in a buffer, so what it said would reach the log
# late, or only when it ends.
import runpy
import signal
import sys

from gi.repository import GLib
from orca import debug

debug.debugLevel = debug.LEVEL_ALL
debug.debugFile = open(sys.argv[1], "w", buffering=1)


def end_on_sigterm():
    # Orca waits for events in GLib's loop, where its Python handler for SIGTERM would run
    # only at its next event: the loop runs that handler instead, as soon as SIGTERM comes.
    orca_handler = signal.getsignal(signal.SIGTERM)
    if callable(orca_handler):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM,
                             lambda: orca_handler(signal.SIGTERM, None) or False)
    return False


# Runs once Orca's loop has started, after Orca has set its own handlers.
GLib.idle_add(end_on_sigterm)
sys.argv = ["orca"] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
