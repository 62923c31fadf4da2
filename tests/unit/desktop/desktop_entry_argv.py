# Prints, as JSON, the argument vector that GLib (which launches autostart entries on most
# desktops) reads from the Exec key of the desktop entry given as the first argument.
import json
import sys

from gi.repository import GLib

kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
ok, argv = GLib.shell_parse_argv(kf.get_string("Desktop Entry", "Exec"))
print(json.dumps([a.replace("%%", "%") for a in argv]))
