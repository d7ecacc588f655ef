#!/usr/bin/env python3
"""Fails when a file of the app includes a folder its layer may not use.

The core (model, sync, storage) never sees a screen; shared widgets never see a feature; a feature sees only the
features its library links (app/CMakeLists.txt), so the folders and the link lines tell the same story.

Usage: layers.py APP-DIR   (prints each finding as file:line: include)
"""
import re
import sys
from pathlib import Path

BASE = ["core/", "platform/"]
SHARED = BASE + ["shared/"]
# Longest matching folder wins; main/ is the top and may use everything.
ALLOWED = {
    "core/": BASE,
    "platform/": BASE,
    "shared/": SHARED,
    "features/auth/": SHARED + ["features/auth/"],
    "features/home_widgets/": SHARED + ["features/home_widgets/"],
    "features/settings/": SHARED + ["features/settings/", "features/auth/"],
    "features/lists/": SHARED + ["features/lists/", "features/auth/", "features/home_widgets/", "features/settings/"],
    "main/": None,
}
APP_FOLDERS = ("core/", "platform/", "shared/", "features/", "main/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(relative: str):
    matches = [folder for folder in ALLOWED if relative.startswith(folder)]
    return max(matches, key=len) if matches else None


def findings(app: Path):
    for path in sorted(app.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in"):
            continue
        relative = path.relative_to(app).as_posix()
        layer = layer_of(relative)
        if layer is None or ALLOWED[layer] is None:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or not match.group(1).startswith(APP_FOLDERS):
                continue
            if not any(match.group(1).startswith(allowed) for allowed in ALLOWED[layer]):
                yield f"{relative}:{number}: {match.group(1)} (a {layer} file may use {', '.join(ALLOWED[layer])})"


def main() -> int:
    found = list(findings(Path(sys.argv[1])))
    for finding in found:
        print(finding)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
