#!/usr/bin/env python3
"""Where a running process's proportional memory is: PSS summed by mapping (the heap, anonymous
memory, each library and file), the largest first. Reads /proc/<pid>/smaps; prints, judges nothing.

    bench/where.py <pid> [--top N]
"""

import argparse
import collections
import os


def pss_by_mapping(pid):
    totals = collections.Counter()
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if not fields[0].endswith(":") or "-" in fields[0]:
                # A mapping's header: address range, permissions, offset, device, inode, path.
                path = fields[5] if len(fields) > 5 else ""
                if not path:
                    name = "[anonymous]"
                elif path.startswith("["):
                    name = path
                else:
                    name = os.path.basename(path)
            elif fields[0] == "Pss:" and name is not None:
                totals[name] += int(fields[1])
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pid", type=int)
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args()
    totals = pss_by_mapping(args.pid)
    whole = sum(totals.values())
    print("%-48s %10s" % ("Mapping", "PSS KiB"))
    for name, kib in totals.most_common(args.top):
        print("%-48s %10d" % (name[:48], kib))
    rest = whole - sum(kib for _, kib in totals.most_common(args.top))
    print("%-48s %10d" % ("(everything else)", rest))
    print("%-48s %10d" % ("total", whole))


if __name__ == "__main__":
    main()
