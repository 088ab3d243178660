# GNOME Files: «Зашифровать (Vanterel)» and «Расшифровать (Vanterel)» on the menu of local
# files. Each runs the matching launcher with the chosen files' paths as its arguments, with
# no shell in between; the launcher hands them to the program already running, if there is one.
import subprocess

import gi

try:
    gi.require_version("Nautilus", "4.0")
except ValueError:
    gi.require_version("Nautilus", "3.0")
from gi.repository import GObject, Nautilus  # noqa: E402

# The program's own names for them, in every language: its windows are Russian.
ACTIONS = (
    ("vanterel-encrypt", "Зашифровать (Vanterel)"),
    ("vanterel-decrypt", "Расшифровать (Vanterel)"),
)


def local_paths(files):
    """The paths of the chosen files, or nothing when one is a folder or not a local file."""
    paths = []
    for chosen in files:
        if chosen.is_directory():
            return []
        location = chosen.get_location()
        path = location.get_path() if location is not None else None
        if not path:
            return []
        paths.append(path)
    return paths


class VanterelMenu(GObject.GObject, Nautilus.MenuProvider):
    # GNOME Files 43 and later pass the files alone, earlier ones the window first.
    def get_file_items(self, *arguments):
        paths = local_paths(arguments[-1])
        if not paths:
            return []
        items = []
        for program, label in ACTIONS:
            item = Nautilus.MenuItem(name="Vanterel::" + program, label=label, icon="vanterel")
            item.connect("activate", self.run, program, paths)
            items.append(item)
        return items

    @staticmethod
    def run(_item, program, paths):
        subprocess.Popen([program, *paths], start_new_session=True)
