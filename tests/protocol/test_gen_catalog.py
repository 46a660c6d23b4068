"""The catalog generator's checks: a schema slip must stop the build with a clear message."""

import os
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "catalog"))

import gen_catalog  # noqa: E402

MSG_H = textwrap.dedent("""\
    enum class Msg : int32_t {
        MC_Auth = 0,
        MC_Login = 1,
        MC_Cli_Max = 100,
    };
""")

GOOD_AUTH = textwrap.dedent("""\
    # Account messages.
    #
    category MC_Auth

    record Inner
        value int16

    record Outer
        inner record:Inner
        inners list:record:Inner

    message MsgHello 1
        who string
        outer record:Outer
        timezone int32
        payload MsgBuffer

    message MsgEmpty 2
""")


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.msg = self.write("Msg.h", MSG_H)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_generator(self, files, *extra):
        paths = [self.write(name, textwrap.dedent(text)) for name, text in files.items()]
        return gen_catalog.main(["--msg", self.msg, *extra, *paths])

    def error_of(self, files):
        from io import StringIO
        saved, sys.stderr = sys.stderr, StringIO()
        try:
            code = self.run_generator(files, "--check")
            return code, sys.stderr.getvalue()
        finally:
            sys.stderr = saved

    def test_good_schema_generates_headers_and_table(self):
        include = os.path.join(self.dir.name, "include")
        table = os.path.join(self.dir.name, "Table.cpp")
        self.assertEqual(self.run_generator({"auth.catalog": GOOD_AUTH}, "--include-dir", include,
                                            "--source", table), 0)
        header = open(os.path.join(include, "protocol", "catalog", "Auth.h")).read()
        self.assertIn("// Account messages.", header)
        self.assertIn("class MsgBuffer;", header)
        self.assertIn("    std::optional<Inner> inner;", header)
        self.assertIn("    std::optional<std::vector<Inner>> inners;", header)
        self.assertIn("    static constexpr Msg Category = Msg::MC_Auth;\n"
                      "    static constexpr int16_t Id = 1;", header)
        self.assertIn("    std::shared_ptr<MsgBuffer> payload;", header)
        # Every number starts at 0 (texts, lists, records and buffers start as no object).
        self.assertIn("    int16_t value = 0;", header)
        self.assertIn("    int32_t timezone = 0;", header)
        self.assertNotRegex(header, r"\n    (u?int\d+_t|char16_t) \w+;")
        # A field named like a C library macro is declared with the macro suspended.
        self.assertIn('#pragma push_macro("timezone")\n#undef timezone\nstruct MsgHello {', header)
        self.assertIn('};\n#pragma pop_macro("timezone")', header)
        self.assertIn('    "MsgEmpty\\0";', open(table).read())

        # Unchanged output is not rewritten, so nothing recompiles.
        before = os.stat(table).st_mtime_ns
        os.utime(table, ns=(before - 10**9, before - 10**9))
        self.run_generator({"auth.catalog": GOOD_AUTH}, "--include-dir", include, "--source", table)
        self.assertEqual(os.stat(table).st_mtime_ns, before - 10**9)

    def test_field_lists_per_category(self):
        include = os.path.join(self.dir.name, "include")
        login = ("category MC_Login\nrecord Token\n    v int32\n"
                 "message MsgLogin 3\n    t record:Token\n")
        self.assertEqual(self.run_generator({"auth.catalog": GOOD_AUTH, "login.catalog": login},
                                            "--include-dir", include, "--source",
                                            os.path.join(self.dir.name, "Table.cpp")), 0)

        def read(name):
            return open(os.path.join(include, "protocol", name)).read()

        # One header per category: its classes' field lists and its lists of classes, which
        # start where the earlier categories' end in the lists of every class.
        auth, login = read("members/Auth.h"), read("members/Login.h")
        for header, category in ((auth, "Auth"), (login, "Login")):
            self.assertIn('#include "protocol/CatalogMembersBase.h"\n'
                          f'#include "protocol/catalog/{category}.h"\n', header)
        self.assertIn("struct CatalogMembers<MsgHello> {\n"
                      '    static constexpr const char* Name = "MsgHello";\n'
                      "    static constexpr int Index = 0;", auth)
        self.assertIn('        f("payload", &T::payload);\n    }', auth)
        self.assertIn("struct CatalogMembers<MsgEmpty> {", auth)
        self.assertIn("    static constexpr void Visit(F&&) {}", auth)
        self.assertNotIn("MsgLogin", auth)
        self.assertIn("struct CatalogTypesOf<Msg::MC_Auth> {\n"
                      "    static constexpr int FirstRecord = 0;\n"
                      "    static constexpr int FirstMessage = 0;", auth)
        self.assertIn("    using Records = CatalogTypeList<\n        Inner,\n        Outer>;\n"
                      "    using Messages = CatalogTypeList<\n        MsgHello,\n"
                      "        MsgEmpty>;", auth)
        self.assertIn("struct CatalogTypesOf<Msg::MC_Login> {\n"
                      "    static constexpr int FirstRecord = 2;\n"
                      "    static constexpr int FirstMessage = 2;", login)
        self.assertIn("    static constexpr int Index = 2;\n    template <class F>\n"
                      "    static constexpr void Visit(F&& f) {\n        using T = Token;", login)
        self.assertNotIn("MsgHello", login)
        # The templates they specialise, and the header over every category.
        self.assertIn("template <Msg C>\nstruct CatalogTypesOf;", read("CatalogMembersBase.h"))
        members = read("CatalogMembers.h")
        self.assertIn('#include "protocol/members/Auth.h"\n#include "protocol/members/Login.h"\n',
                      members)
        self.assertIn("using CatalogRecordTypes = CatalogTypeList<\n    Inner,\n    Outer,\n"
                      "    Token>;", members)
        self.assertNotIn("struct CatalogMembers<", members)

    def test_slips_are_refused(self):
        head = "category MC_Auth\n"

        def msg(fields="", name="MsgA", msg_id=1):
            lines = "".join(f"    {f}\n" for f in fields.split(";") if f)
            return f"{head}message {name} {msg_id}\n{lines}"

        cases = [
            ("duplicate id", msg(msg_id=1) + "message MsgB 1\n", "id 1 already taken by MsgA"),
            ("duplicate name", msg() + "message MsgA 2\n", "class MsgA already declared"),
            ("id zero", msg(msg_id=0), "outside 1..32767"),
            ("id too large", msg(msg_id=32768), "outside 1..32767"),
            ("unknown type", msg("x int23"), "unknown type word 'int23'"),
            ("unknown record", msg("x record:Nope"), "unknown record Nope"),
            ("record used too early", msg("x record:R") + "record R\n    y int16\n",
             "used before its declaration"),
            ("list of buffers", msg("x list:MsgBuffer"), "unknown type word"),
            ("list of lists", msg("x list:list:int16"), "unknown type word"),
            ("field twice", msg("x int16;x int32"), "field x twice"),
            ("keyword field", msg("delete int16"), "C++ keyword"),
            ("constant clash", msg("Id int16"), "would hide"),
            ("type clash", head + "record R\n    y int16\n" + msg("R int16")[len(head):],
             "would hide"),
            ("message without Msg", msg(name="Hello"), "begin with Msg"),
            ("record with Msg", head + "record MsgLike\n", "do not begin with Msg"),
            ("no category", "message MsgA 1\n", "must start with its `category` line"),
            ("bound is no category", "category MC_Cli_Max\n", "unknown category"),
            ("field without class", head + "    x int16\n", "field outside"),
            ("too deep", head + "record A\n    v int16\nrecord B\n    a record:A\nrecord C\n"
             "    b list:record:B\nrecord D\n    c record:C\n", "nest at most 3 deep"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                code, err = self.error_of({"auth.catalog": text})
                self.assertEqual(code, 1)
                self.assertIn(message, err)

    def test_files_and_categories_correspond(self):
        code, err = self.error_of({"login.catalog": "category MC_Auth\n"})
        self.assertIn("the file of MC_Auth is named auth.catalog", err)
        login = "category MC_Login\nmessage MsgX 1\n    o record:Inner\n"
        code, err = self.error_of({"auth.catalog": GOOD_AUTH, "login.catalog": login})
        self.assertIn("record Inner belongs to MC_Auth", err)
        # The same id in two categories is two messages.
        code, err = self.error_of({"auth.catalog": "category MC_Auth\nmessage MsgA 1\n",
                                   "login.catalog": "category MC_Login\nmessage MsgB 1\n"})
        self.assertEqual((code, err), (0, ""))


if __name__ == "__main__":
    unittest.main()
