#!/usr/bin/env python3
"""Runs the `catalog` tool and checks that its JSON is the schema, class for class.

usage: check_catalog_json.py <catalog tool> <repository root>

The chain schema -> generator -> descriptor table -> tool must give back exactly what the
schema files say, in declaration order.
"""

import glob
import json
import os
import subprocess
import sys


def main(tool, root):
    sys.path.insert(0, os.path.join(root, "tools", "catalog"))
    import gen_catalog

    categories = gen_catalog.read_categories(os.path.join(root, "protocol", "Msg.h"))
    order = {n: i for i, (n, _) in enumerate(categories)}
    schema = glob.glob(os.path.join(root, "protocol", "schema", "*.catalog"))
    groups = [gen_catalog.parse_group(p) for p in schema]
    groups.sort(key=lambda g: order[g.category])
    gen_catalog.resolve(groups, categories)

    def fields(c):
        return [{"name": f.name, "type": f.word} for f in c.fields]

    expected = {
        "categories": {n: v for n, v in categories if n != gen_catalog.BOUND_ENUMERATOR},
        "records": [{"name": r.name, "fields": fields(r)} for g in groups for r in g.records],
        "messages": [{"name": m.name, "category": m.category, "id": m.id, "fields": fields(m)}
                     for g in groups for m in g.messages],
    }
    out = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    actual = json.loads(out)
    if list(actual) != ["categories", "records", "messages"]:
        print(f"keys in the wrong order: {list(actual)}")
        return 1
    if list(actual["categories"].items()) != list(expected["categories"].items()):
        print("categories differ")
        return 1
    for kind in ("records", "messages"):
        a, e = actual[kind], expected[kind]
        for i, (x, y) in enumerate(zip(a, e)):
            if x != y:
                print(f"{kind}[{i}] differs:\n  dump:   {x}\n  schema: {y}")
                return 1
        if len(a) != len(e):
            print(f"{len(a)} {kind} in the dump, {len(e)} in the schema")
            return 1
    print(f"catalog dump matches the schema: {len(actual['records'])} records, "
          f"{len(actual['messages'])} messages")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
