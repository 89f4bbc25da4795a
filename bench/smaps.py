"""Where a process's memory goes: its PSS and RSS from /proc/PID/smaps, summed
by what each mapping is (the heap, anonymous maps, shared memory, each
library, fonts, icon caches), largest first.

Run: python3 bench/smaps.py PID [PID ...]   (or --tree PID for it and every
process under it, one table each)"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from procs import comm, descendants  # noqa: E402

SIZE_FIELDS = ("Pss", "Rss", "Anonymous", "Private_Dirty")


def kind(name):
    """The group a mapping's name falls into."""
    if not name:
        return "[anon]"
    if name.startswith("["):
        # Thread stacks and the like keep their own names; the heap is one.
        return name.split(":")[0] + ("]" if ":" in name else "")
    if name.startswith("/memfd:") or name.startswith("/dev/shm") or "(deleted)" in name:
        return "shared memory: " + name.split(" ")[0].rsplit("/", 1)[-1][:40]
    path = Path(name)
    if "/fonts/" in name:
        return "fonts"
    if "/icons/" in name:
        return "icons"
    if "/locale/" in name:
        return "locale"
    return path.name


def read_smaps(pid):
    """{group: {field: KiB}} and how many mappings fell in each group."""
    groups = {}
    current = None
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return groups
    for line in lines:
        head = line.split(None, 1)
        if not head:
            continue
        if "-" in head[0] and not head[0].endswith(":"):
            parts = line.split(None, 5)
            current = groups.setdefault(kind(parts[5].strip() if len(parts) > 5 else ""),
                                        {"maps": 0, **{f: 0 for f in SIZE_FIELDS}})
            current["maps"] += 1
            continue
        field = head[0].rstrip(":")
        if current is not None and field in SIZE_FIELDS:
            current[field] += int(head[1].split()[0])
    return groups


def print_table(pid, limit=25):
    groups = read_smaps(pid)
    total = sum(g["Pss"] for g in groups.values())
    print(f"{pid} {comm(pid)}: PSS {total / 1024:.1f} MB")
    print(f"  {'mapping':<44} {'maps':>5} {'PSS MB':>8} {'RSS MB':>8} {'anon MB':>8}")
    ranked = sorted(groups.items(), key=lambda kv: kv[1]["Pss"], reverse=True)
    for name, g in ranked[:limit]:
        print(f"  {name:<44} {g['maps']:>5} {g['Pss'] / 1024:8.2f} {g['Rss'] / 1024:8.2f} "
              f"{g['Anonymous'] / 1024:8.2f}")
    rest = ranked[limit:]
    if rest:
        print(f"  {'(the rest)':<44} {sum(g['maps'] for _, g in rest):>5} "
              f"{sum(g['Pss'] for _, g in rest) / 1024:8.2f}")


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    pids = []
    if argv[0] == "--tree":
        root = int(argv[1])
        pids = [root, *descendants(root)]
    else:
        pids = [int(a) for a in argv]
    for pid in pids:
        print_table(pid)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
