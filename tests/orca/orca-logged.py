# Debian's Orca (/usr/bin/orca) with its debug log written line by line:
#   orca-logged.py LOG ORCA-ARGUMENTS...
# Orca's own --debug-file keeps up to 8 KiB in a buffer, so what it said would reach the log
# late, or only when it ends.
import runpy
import sys

from orca import debug

debug.debugLevel = debug.LEVEL_ALL
debug.debugFile = open(sys.argv[1], "w", buffering=1)
sys.argv = ["orca"] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
