"""Starts the test build of the program for the benches that time the overlay
page inside it, and waits for the page's measuring hook."""

from desktop import wait_until


def start_with_bench_hook(velix, run_timeout_s):
    """Starts `velix` and waits until its overlay page has the measuring hook; a
    single run may then take up to `run_timeout_s` seconds."""
    velix.start()
    velix.wait_trace("setup: complete", timeout=60)
    wait_until(lambda: velix.eval("overlay", "return globalThis.__velixBench !== undefined;"),
               60, 0.5, what="the overlay page's bench hook")
    velix._automation[0].settimeout(run_timeout_s)
