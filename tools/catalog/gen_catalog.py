#!/usr/bin/env python3
"""Generates the protocol catalog's C++ code from the schema files.

Reads the category enumeration `Msg` from protocol/Msg.h and one schema file per category
(protocol/schema/<category>.catalog, format in docs/catalog.md), checks them, and writes:

  <include-dir>/protocol/catalog/<Category>.h  the record and message classes of one category
  <include-dir>/protocol/Catalog.h             the umbrella header over all categories
  <include-dir>/protocol/CatalogMembers.h      compile-time field lists and type lists, for
                                               code that handles every class alike
  <include-dir>/protocol/members/<Category>.h  the same for the classes of one category
  <include-dir>/protocol/CatalogMembersBase.h  the templates that those specialise
  <source>                                     the descriptor table behind CatalogDescriptor.h

A file is rewritten only when its content changes, so an edit of one schema file recompiles
only what it affects. Standard library only; run by the build, or by hand with --check to
validate the schema without writing anything.
"""

import argparse
import os
import re
import sys

SCALARS = {
    # type word: (C++ type, descriptor kind)
    "int16": ("int16_t", "Int16"),
    "uint16": ("uint16_t", "UInt16"),
    "int32": ("int32_t", "Int32"),
    "int64": ("int64_t", "Int64"),
    "uint32": ("uint32_t", "UInt32"),
    "char16": ("char16_t", "Char16"),
    "string": ("std::optional<std::string>", "String"),
}
MSGBUFFER = "MsgBuffer"
MAX_RECORD_DEPTH = 3
BOUND_ENUMERATOR = "MC_Cli_Max"  # stands above every category; names none

# C++20 keywords and alternative tokens, and the identifiers with a special meaning in some
# places (final, override, import, module), which are best not used as names either.
CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq final override import module
""".split())

# Names that the generated classes use unqualified; a field of that name would change their
# meaning inside the class.
NAMES_USED_IN_CLASSES = {"std", "int16_t", "uint16_t", "int32_t", "int64_t", "uint32_t", "Msg",
                         "MsgBuffer", "Category", "Id"}

# Names that some C library of a target platform defines as object-like macros. A field of such
# a name is declared with the macro suspended (push_macro/undef/pop_macro), so the header compiles
# wherever the macro exists and leaves the macro as it was. Code that touches such a field has to
# suspend the macro the same way on those platforms.
OBJECT_LIKE_MACROS = {
    "errno", "stdin", "stdout", "stderr", "environ", "timezone", "daylight", "tzname",
    "unix", "linux", "i386", "sun", "h_errno", "sa_handler", "sa_sigaction", "st_atime",
    "st_mtime", "st_ctime", "s6_addr", "s_addr", "h_addr", "ut_time", "ut_name", "ut_addr",
    "interface", "small", "near", "far", "hyper", "pascal", "cdecl", "I", "complex", "imaginary",
    "DOMAIN", "OVERFLOW", "UNDERFLOW", "SING", "TLOSS", "PLOSS", "EOF", "NULL",
}

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")


class SchemaError(Exception):
    pass


class Field:
    def __init__(self, name, word, where):
        self.name = name
        self.word = word  # the type word as written, e.g. "int16", "record:SvrInfo"
        self.where = where
        self.kind = None  # descriptor kind
        self.element = None  # descriptor kind of a list element (or the kind itself)
        self.record = None  # Record of a record field or of a list of records


class Class:
    def __init__(self, kind, name, msg_id, category, where):
        self.kind = kind  # "record" or "message"
        self.name = name
        self.id = msg_id
        self.category = category
        self.where = where
        self.fields = []
        self.index = None  # position in the descriptor table among its kind


class Group:
    """One schema file: one category with its records and messages, in declaration order."""

    def __init__(self, path):
        self.path = path
        self.category = None
        self.comment = []
        self.records = []
        self.messages = []
        self.classes = []  # records and messages together, in file order

    @property
    def header_name(self):
        return self.category[len("MC_"):]


def read_categories(msg_header):
    text = open(msg_header, encoding="utf-8").read()
    body = re.search(r"enum\s+class\s+Msg\s*:\s*int32_t\s*\{(.*?)\};", text, re.S)
    if not body:
        raise SchemaError(f"{msg_header}: no `enum class Msg : int32_t` found")
    cats = []
    for line in body.group(1).splitlines():
        line = line.split("//")[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"(MC_\w+)\s*=\s*(-?\d+)\s*,", line)
        if not m:
            raise SchemaError(f"{msg_header}: cannot read enumerator line {line!r}")
        cats.append((m.group(1), int(m.group(2))))
    names = [n for n, _ in cats]
    if BOUND_ENUMERATOR not in names:
        raise SchemaError(f"{msg_header}: {BOUND_ENUMERATOR} missing")
    bound = dict(cats)[BOUND_ENUMERATOR]
    for n, v in cats:
        if n != BOUND_ENUMERATOR and not 0 <= v < bound:
            raise SchemaError(f"{msg_header}: {n} = {v} lies outside 0..{bound - 1}")
    if len(set(names)) != len(names) or len({v for _, v in cats}) != len(cats):
        raise SchemaError(f"{msg_header}: duplicate enumerator name or value")
    return cats


def check_identifier(name, where, what):
    if not IDENT.match(name):
        raise SchemaError(f"{where}: {what} {name!r} is not an identifier")
    if name in CPP_KEYWORDS:
        raise SchemaError(f"{where}: {what} {name!r} is a C++ keyword or special identifier")
    if re.match(r"_[A-Z]", name) or "__" in name:
        raise SchemaError(f"{where}: {what} {name!r} is reserved to the implementation")


def parse_group(path):
    group = Group(path)
    current = None
    in_header_comment = True
    for number, raw in enumerate(open(path, encoding="utf-8").read().splitlines(), 1):
        where = f"{path}:{number}"
        stripped = raw.strip()
        if stripped.startswith("#"):
            # The file's leading comment, up to its first empty comment line, describes the
            # category and goes into the generated header.
            if stripped == "#":
                in_header_comment = False
            if in_header_comment and group.category is None:
                group.comment.append(stripped[1:].strip())
            continue
        if not stripped:
            in_header_comment = False
            continue
        words = stripped.split()
        if raw[0].isspace():
            if current is None:
                raise SchemaError(f"{where}: field outside a record or message")
            if len(words) != 2:
                raise SchemaError(f"{where}: a field line is `name type`")
            check_identifier(words[0], where, "field")
            current.fields.append(Field(words[0], words[1], where))
            continue
        if words[0] == "category":
            if group.category is not None or len(words) != 2:
                raise SchemaError(f"{where}: one `category MC_Name` line per file")
            group.category = words[1]
            continue
        if group.category is None:
            raise SchemaError(f"{where}: the file must start with its `category` line")
        if words[0] == "record" and len(words) == 2:
            check_identifier(words[1], where, "record")
            current = Class("record", words[1], None, group.category, where)
            group.records.append(current)
            group.classes.append(current)
        elif words[0] == "message" and len(words) == 3:
            check_identifier(words[1], where, "message")
            if not re.fullmatch(r"[0-9]+", words[2]):
                raise SchemaError(f"{where}: message id {words[2]!r} is not a number")
            current = Class("message", words[1], int(words[2]), group.category, where)
            group.messages.append(current)
            group.classes.append(current)
        else:
            raise SchemaError(f"{where}: expected `record Name` or `message Name id`")
    if group.category is None:
        raise SchemaError(f"{path}: no `category` line")
    return group


def record_depth(record):
    depth = 1
    for f in record.fields:
        if f.record is not None:
            depth = max(depth, 1 + record_depth(f.record))
    return depth


def resolve(groups, categories):
    """Checks the whole catalog and resolves the type words of every field."""
    cat_values = dict(categories)
    seen_categories = {}
    class_names = {}
    for g in groups:
        if g.category not in cat_values or g.category == BOUND_ENUMERATOR:
            raise SchemaError(f"{g.path}: unknown category {g.category}")
        if g.category in seen_categories:
            raise SchemaError(
                f"{g.path}: category {g.category} also in {seen_categories[g.category]}")
        seen_categories[g.category] = g.path
        stem = os.path.splitext(os.path.basename(g.path))[0]
        if stem != g.header_name.lower():
            raise SchemaError(
                f"{g.path}: the file of {g.category} is named {g.header_name.lower()}.catalog")
        ids = {}
        for c in g.records + g.messages:
            if c.name in class_names:
                raise SchemaError(
                    f"{c.where}: class {c.name} already declared at {class_names[c.name]}")
            class_names[c.name] = c.where
        for m in g.messages:
            if not m.name.startswith("Msg"):
                raise SchemaError(f"{m.where}: message names begin with Msg")
            if not 1 <= m.id <= 32767:
                raise SchemaError(f"{m.where}: id {m.id} lies outside 1..32767")
            if m.id in ids:
                raise SchemaError(
                    f"{m.where}: {g.category} id {m.id} already taken by {ids[m.id]}")
            ids[m.id] = m.name
        for r in g.records:
            if r.name.startswith("Msg"):
                raise SchemaError(f"{r.where}: record names do not begin with Msg")

    all_records = {r.name: r for g in groups for r in g.records}
    for g in groups:
        declared = {}  # a record is used only after its declaration, as in C++
        for c in g.classes:
            names = set()
            for f in c.fields:
                if f.name in names:
                    raise SchemaError(f"{f.where}: field {f.name} twice in {c.name}")
                names.add(f.name)
                if f.name in NAMES_USED_IN_CLASSES or f.name in all_records or f.name == c.name:
                    raise SchemaError(
                        f"{f.where}: field name {f.name} would hide a type or constant")
                word = f.word
                is_list = word.startswith("list:")
                inner = word[len("list:"):] if is_list else word
                if inner in SCALARS:
                    kind = SCALARS[inner][1]
                elif inner == MSGBUFFER and not is_list:
                    kind = "MsgBuffer"
                elif inner.startswith("record:"):
                    rname = inner[len("record:"):]
                    if rname not in declared:
                        other = all_records.get(rname)
                        if other is None:
                            raise SchemaError(f"{f.where}: unknown record {rname}")
                        if other.category != g.category:
                            raise SchemaError(
                                f"{f.where}: record {rname} belongs to {other.category}")
                        raise SchemaError(
                            f"{f.where}: record {rname} is used before its declaration")
                    kind = "Record"
                    f.record = declared[rname]
                else:
                    raise SchemaError(f"{f.where}: unknown type word {word!r}")
                f.kind, f.element = ("List", kind) if is_list else (kind, kind)
            if c.kind == "record":
                declared[c.name] = c
                if record_depth(c) > MAX_RECORD_DEPTH:
                    raise SchemaError(f"{c.where}: records nest at most {MAX_RECORD_DEPTH} deep")


def cpp_type(f):
    if f.kind == "List":
        inner = f.record.name if f.record is not None else SCALARS[f.word[len("list:"):]][0]
        return f"std::optional<std::vector<{inner}>>"
    if f.kind == "Record":
        return f"std::optional<{f.record.name}>"
    if f.kind == "MsgBuffer":
        return "std::shared_ptr<MsgBuffer>"
    return SCALARS[f.word][0]


def field_line(f):
    init = " = 0" if f.word in SCALARS and f.word != "string" else ""
    return f"    {cpp_type(f)} {f.name}{init};"


GENERATOR = "tools/catalog/gen_catalog.py"
# The column limit of the repository's .clang-format: the output is laid out as clang-format
# would lay it out.
COLUMN_LIMIT = 100


def generated_from(source):
    return [f"// Generated from {source} by {GENERATOR}.", "// Do not edit; edit the schema."]


def aligned(rows, indent="    "):
    """Lines of code with trailing comments, the comments aligned in runs as clang-format aligns
    them. Where aligning would pass the column limit a new run starts; a comment too long even
    for that goes on its own line before its code."""
    out, run = [], []

    def fits(candidate):
        width = max(len(code) for code, _ in candidate)
        return all(len(indent) + width + 5 + len(comment) <= COLUMN_LIMIT
                   for _, comment in candidate)

    def flush():
        if run:
            width = max(len(code) for code, _ in run)
            out.extend(f"{indent}{code.ljust(width)}  // {comment}" for code, comment in run)
            run.clear()

    for code, comment in rows:
        if not fits(run + [(code, comment)]):
            flush()
            if not fits([(code, comment)]):
                out += [f"{indent}// {comment}", f"{indent}{code}"]
                continue
        run.append((code, comment))
    flush()
    return out


def emit_class(c):
    guarded = [f.name for f in c.fields if f.name in OBJECT_LIKE_MACROS]
    out = []
    if guarded:
        names = ", ".join(f"`{name}`" for name in guarded)
        out.append(f"// {names}: a macro in some C libraries, suspended for this declaration.")
    for name in guarded:
        out.append(f'#pragma push_macro("{name}")')
        out.append(f"#undef {name}")
    out.append(f"struct {c.name} {{")
    if c.kind == "message":
        out.append(f"    static constexpr Msg Category = Msg::{c.category};")
        out.append(f"    static constexpr int16_t Id = {c.id};")
    out += [field_line(f) for f in c.fields]
    out.append("};")
    for name in reversed(guarded):
        out.append(f'#pragma pop_macro("{name}")')
    return out


def emit_group_header(g):
    uses_buffer = any(f.kind == "MsgBuffer" for c in g.records + g.messages for f in c.fields)
    out = ["#pragma once"] + generated_from(f"protocol/schema/{os.path.basename(g.path)}")
    out.append(f"// Category {g.category}: records first, then messages, in declaration order.")
    if g.comment:
        out.append("//")
        out += [f"// {line}".rstrip() for line in g.comment]
    out += ["", "#include <cstdint>"]
    if uses_buffer:
        out.append("#include <memory>")
    out += ["#include <optional>", "#include <string>", "#include <vector>", ""]
    out.append('#include "protocol/Msg.h"')
    if uses_buffer:
        out += ["", "// A whole raw message; defined by the transport.", "class MsgBuffer;"]
    for c in g.records + g.messages:
        out.append("")
        out += emit_class(c)
    return "\n".join(out) + "\n"


def emit_umbrella(groups):
    out = ["#pragma once"] + generated_from("protocol/schema/*.catalog")
    out += ["// Every record and message class of the protocol catalog, one header per category.",
            ""]
    names = sorted(g.header_name for g in groups)
    out += [f'#include "protocol/catalog/{name}.h"' for name in names]
    return "\n".join(out) + "\n"


MEMBERS_BASE = "protocol/CatalogMembersBase.h"


def members_header(g):
    return f"protocol/members/{g.header_name}.h"


def type_list(name, classes, indent=""):
    """`using name = CatalogTypeList<...>;`, one class a line: that reads better than the packed
    lines that clang-format would make of it."""
    if not classes:
        return [f"{indent}using {name} = CatalogTypeList<>;"]
    lines = [f"{indent}using {name} = CatalogTypeList<"]
    lines += [f"{indent}    {c.name}," for c in classes]
    lines[-1] = lines[-1][:-1] + ">;"
    return lines


def emit_members_base():
    out = ["#pragma once", f"// Generated by {GENERATOR}; do not edit.",
           "// The templates that protocol/CatalogMembers.h and the headers of one category's",
           "// field lists, protocol/members/<Category>.h, specialise for each class and category.",
           "", '#include "protocol/Msg.h"', "",
           "template <class... T>", "struct CatalogTypeList {};", "",
           "// Name, Index and Visit of one class; specialised for every class of the catalog.",
           "template <class T>", "struct CatalogMembers;", "",
           "// Records and Messages: the classes of one category, in the order of the descriptor",
           "// table; FirstRecord and FirstMessage: the positions of the first of them in",
           "// CatalogRecordTypes and CatalogMessageTypes. Specialised for every category that has",
           "// a schema file.", "template <Msg C>", "struct CatalogTypesOf;"]
    return "\n".join(out) + "\n"


def emit_category_members(g, first_record, first_message):
    out = ["#pragma once"] + generated_from(f"protocol/schema/{os.path.basename(g.path)}")
    out += [f"// The field lists of the classes of category {g.category}, and the lists of those",
            "// classes; see protocol/CatalogMembers.h, which includes every category's.", "",
            f'#include "{MEMBERS_BASE}"', f'#include "protocol/catalog/{g.header_name}.h"']
    for c in g.records + g.messages:
        out.append("")
        out.append("template <>")
        out.append(f"struct CatalogMembers<{c.name}> {{")
        out.append(f'    static constexpr const char* Name = "{c.name}";')
        out.append(f"    static constexpr int Index = {c.index};")
        if c.fields:
            out.append("    template <class F>")
            out.append("    static constexpr void Visit(F&& f) {")
            out.append(f"        using T = {c.name};")
            out += [f'        f("{f.name}", &T::{f.name});' for f in c.fields]
            out.append("    }")
        else:
            out.append("    template <class F>")
            out.append("    static constexpr void Visit(F&&) {}")
        out.append("};")
    out += ["", "template <>", f"struct CatalogTypesOf<Msg::{g.category}> {{",
            f"    static constexpr int FirstRecord = {first_record};",
            f"    static constexpr int FirstMessage = {first_message};", "    // clang-format off"]
    out += type_list("Records", g.records, "    ")
    out += type_list("Messages", g.messages, "    ")
    out += ["    // clang-format on", "};"]
    return "\n".join(out) + "\n"


def emit_members(groups):
    records = [r for g in groups for r in g.records]
    messages = [m for g in groups for m in g.messages]
    out = ["#pragma once"] + generated_from("protocol/schema/*.catalog") + ["//",
           "// Compile-time access to the fields of every catalog class, for code that handles all",
           "// classes alike (codecs of tests and tools). CatalogMembers<T>::Visit(f) calls",
           "// f(name, &T::field) for each field of T in wire order; Name is the class's name and",
           "// Index its position in Catalog::Records() or Catalog::Messages(). Header-only",
           "// templates, instantiated only where used, so they add nothing to the library.",
           "// The field lists of one category's classes, and CatalogTypesOf<category>, are in",
           "// protocol/members/<Category>.h, for code that handles one category only; this header",
           "// includes every category's and lists every class.", "",
           '#include "protocol/Catalog.h"']
    out += sorted(f'#include "{members_header(g)}"' for g in groups)
    out += ["", "// Every class, in the order of the descriptor table.", "// clang-format off"]
    out += type_list("CatalogRecordTypes", records)
    out += type_list("CatalogMessageTypes", messages)
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def emit_table(groups, categories):
    records = [r for g in groups for r in g.records]
    messages = [m for g in groups for m in g.messages]
    pool, offsets = [], {}
    size = 0

    def name_at(text):
        nonlocal size
        if text not in offsets:
            offsets[text] = size
            pool.append(text)
            size += len(text) + 1
        return offsets[text]

    cats = [(n, v) for n, v in categories if n != BOUND_ENUMERATOR]
    cat_rows = [f"    {{Msg::{n}, {name_at(n)}}}," for n, _ in cats]
    fields = []
    field_count = 0

    # Fields class by class, each class under a comment with its name; records and messages
    # category by category.
    def add_fields(c):
        nonlocal field_count
        first = field_count
        if c.fields:
            fields.append(f"    // {c.name}")
            rows = []
            for f in c.fields:
                rec = f.record.index if f.record is not None else -1
                rows.append((f"{{{name_at(f.name)}, K::{f.kind}, K::{f.element}, {rec}}},", f.name))
            fields.extend(aligned(rows))
            field_count += len(c.fields)
        return first

    def by_category(classes, row):
        out = []
        for g in groups:
            mine = [c for c in classes if c.category == g.category]
            if mine:
                out.append(f"    // {g.category}")
                out.extend(aligned([(row(c), c.name) for c in mine]))
        return out

    starts = {}
    for c in records + messages:
        starts[c.name] = add_fields(c)
    rec_rows = by_category(records, lambda r: (
        f"{{Msg::{r.category}, {name_at(r.name)}, {starts[r.name]}, {len(r.fields)}}},"))
    msg_rows = by_category(messages, lambda m: (
        f"{{Msg::{m.category}, {name_at(m.name)}, {m.id}, {starts[m.name]}, {len(m.fields)}}},"))
    if size > 65535 or field_count > 65535 or len(records) > 32767:
        raise SchemaError("the descriptor table outgrew its 16-bit indexes")

    out = generated_from("protocol/schema/*.catalog")
    out += ["// The descriptor table: plain constant data, names kept as offsets into one pool so",
            "// that the table needs no relocations.", "",
            '#include "protocol/CatalogDescriptor.h"', "", "namespace {", "",
            "using K = CatalogKind;", "",
           "// Every name, each followed by a NUL.",
           "constexpr char kNames[] ="]
    out += [f'    "{p}\\0"' for p in pool]
    out[-1] += ";"

    # C++ has no arrays of length 0; an empty table is an empty span.
    def array(type_name, name, rows, count):
        if not count:
            return []
        return ["", f"constexpr {type_name} {name}[{count}] = {{"] + rows + ["};"]

    def span_of(name, rows):
        return name if rows else "{}"

    out += array("CatalogCategory", "kCategories", cat_rows, len(cats))
    out += array("CatalogField", "kFields", fields, field_count)
    out += array("CatalogRecord", "kRecords", rec_rows, len(records))
    out += array("CatalogMessage", "kMessages", msg_rows, len(messages))
    fields_at = "kFields + {0}.firstField" if field_count else "nullptr"
    out += ["", "}  // namespace", "",
            "const char* CatalogName(uint16_t offset) {", "    return kNames + offset;", "}", "",
            "std::span<const CatalogCategory> Catalog::Categories() {",
            f"    return {span_of('kCategories', cat_rows)};", "}", "",
            "std::span<const CatalogRecord> Catalog::Records() {",
            f"    return {span_of('kRecords', rec_rows)};", "}", "",
            "std::span<const CatalogMessage> Catalog::Messages() {",
            f"    return {span_of('kMessages', msg_rows)};", "}", "",
            "std::span<const CatalogField> Catalog::Fields(const CatalogRecord& record) {",
            f"    return {{{fields_at.format('record')}, record.fieldCount}};", "}", "",
            "std::span<const CatalogField> Catalog::Fields(const CatalogMessage& message) {",
            f"    return {{{fields_at.format('message')}, message.fieldCount}};", "}"]
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        if open(path, encoding="utf-8").read() == text:
            return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--msg", required=True, help="protocol/Msg.h")
    ap.add_argument("--include-dir", help="root of the generated include tree")
    ap.add_argument("--source", help="the descriptor table source to write")
    ap.add_argument("--check", action="store_true", help="validate only, write nothing")
    ap.add_argument("schema", nargs="+", help="schema files, one per category")
    args = ap.parse_args(argv)
    if not args.check and not (args.include_dir and args.source):
        ap.error("--include-dir and --source are needed unless --check is given")
    try:
        categories = read_categories(args.msg)
        order = {n: i for i, (n, _) in enumerate(categories)}
        groups = [parse_group(p) for p in args.schema]
        groups.sort(key=lambda g: order.get(g.category, len(order)))
        resolve(groups, categories)
        for i, r in enumerate(r for g in groups for r in g.records):
            r.index = i
        for i, m in enumerate(m for g in groups for m in g.messages):
            m.index = i
        outputs = {os.path.join("protocol", "catalog", g.header_name + ".h"): emit_group_header(g)
                   for g in groups}
        outputs[os.path.join("protocol", "Catalog.h")] = emit_umbrella(groups)
        outputs[os.path.join("protocol", "CatalogMembers.h")] = emit_members(groups)
        outputs[os.path.join(*MEMBERS_BASE.split("/"))] = emit_members_base()
        first_record = first_message = 0
        for g in groups:
            outputs[os.path.join(*members_header(g).split("/"))] = emit_category_members(
                g, first_record, first_message)
            first_record += len(g.records)
            first_message += len(g.messages)
        table = emit_table(groups, categories)
    except SchemaError as e:
        print(f"gen_catalog: error: {e}", file=sys.stderr)
        return 1
    if args.check:
        return 0
    for rel, text in outputs.items():
        write_if_changed(os.path.join(args.include_dir, rel), text)
    write_if_changed(args.source, table)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
