"""What the benchmarks read of a running program's processes from /proc: CPU
time, resident memory and the process tree."""

import os
from pathlib import Path

TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


def _stat_fields(pid):
    # The command name may hold spaces and parentheses: fields follow the last ")".
    return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()


def cpu_ticks(pid):
    """utime + stime of one process, in clock ticks; 0 once it has gone."""
    try:
        fields = _stat_fields(pid)
    except (FileNotFoundError, ProcessLookupError):
        return 0
    return int(fields[11]) + int(fields[12])


def rss_kb(pid):
    """Resident set of one process in KiB; 0 once it has gone."""
    try:
        return int(Path(f"/proc/{pid}/statm").read_text().split()[1]) * PAGE_KB
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return 0


def descendants(pid):
    """Every process below `pid` (its web processes, for the program)."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int(_stat_fields(entry.name)[1])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry.name))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def memory_kb(pid):
    """(PSS, RSS) of one process in KiB, from smaps_rollup; (0, 0) once it has
    gone. PSS shares each page among the processes that map it, so the PSS of
    several processes adds up to what they take together."""
    out = {"Pss": 0, "Rss": 0}
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return 0, 0
    for line in text.splitlines():
        name, _, rest = line.partition(":")
        if name in out:
            out[name] = int(rest.split()[0])
    return out["Pss"], out["Rss"]


def private_dirty_kb(pid):
    """The pages one process has written and shares with none, in KiB (its
    heaps, stacks and what it changed of its libraries); 0 once it has gone.
    Unlike PSS this does not move when other processes map the same
    libraries, so its growth is the program's own on a busy machine."""
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return 0
    for line in text.splitlines():
        name, _, rest = line.partition(":")
        if name == "Private_Dirty":
            return int(rest.split()[0])
    return 0


def comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except (FileNotFoundError, ProcessLookupError):
        return ""


def start_ticks(pid):
    """When the process started, in clock ticks after boot (orders processes)."""
    try:
        return int(_stat_fields(pid)[19])
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return 0
