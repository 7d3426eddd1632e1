#!/usr/bin/env python3
"""The largest parts of a program, from the linker's map: bench/largest_parts.py MAP [COUNT].

Adds up the bytes that each input file (an object, or an archive's member) gave to the sections
that the program loads; debugging sections are left out, as the stripped program has none. The
program's own code comes out of the link-time optimiser as one object.
"""
import collections
import re
import sys

# A section's line names it and, when it fits, gives the address, size and input file on the same
# line; a long name pushes them onto the next line.
SECTION = re.compile(r"^ (\.\S+)(?:\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+))?$")
CONTINUED = re.compile(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)$")


def parts(lines):
    sizes = collections.Counter()
    section = None
    for line in lines:
        line = line.rstrip("\n")
        match = SECTION.match(line)
        if match:
            section = match.group(1)
            if match.group(2) is None:
                continue
            size, source = match.group(2), match.group(3)
        else:
            match = CONTINUED.match(line)
            if not match or section is None:
                continue
            size, source = match.groups()
        if section.startswith(".debug"):
            continue
        name = re.sub(r".*/", "", source)
        if re.fullmatch(r"\S+\.ltrans\d*\.ltrans\.o", name):
            name = "the program's own code (after link-time optimisation)"
        sizes[name] += int(size, 16)
    return sizes


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with open(sys.argv[1], encoding="utf-8", errors="replace") as map_file:
        for name, size in parts(map_file).most_common(count):
            print(f"  {size:7d}  {name}")


if __name__ == "__main__":
    main()
