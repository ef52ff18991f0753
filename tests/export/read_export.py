#!/usr/bin/env python3
"""Reads an exported list as a spreadsheet program or a script would, and prints what it read.

Usage: read_export.py FILE. A CSV file (read with the csv module, its byte order mark required) prints one line per
record, each field as hex of its UTF-8 bytes, the fields parted by spaces. A .jsonl file prints one line per object,
its members sorted, each "name=hex(value)" where value is the member's JSON text (strings as they read).
Exits 1 when the file does not read.
"""
import csv
import json
import sys


def hexed(text):
    return text.encode("utf-8").hex()


def main(path):
    if path.endswith(".jsonl"):
        with open(path, encoding="utf-8", newline="") as lines:
            for line in lines:
                if not line.endswith("\n"):
                    raise ValueError("a line without its end")
                value = json.loads(line)
                parts = []
                for name in sorted(value):
                    member = value[name]
                    text = member if isinstance(member, str) else json.dumps(member)
                    parts.append(name + "=" + hexed(text))
                print(" ".join(parts))
        return 0
    with open(path, "rb") as raw:
        if raw.read(3) != b"\xef\xbb\xbf":
            raise ValueError("no byte order mark")
    with open(path, encoding="utf-8-sig", newline="") as table:
        for record in csv.reader(table, strict=True):
            print(" ".join(hexed(field) for field in record))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1]))
    except (ValueError, csv.Error, UnicodeDecodeError, OSError) as error:
        print("unreadable: %s" % error, file=sys.stderr)
        sys.exit(1)
