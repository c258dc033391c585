#!/usr/bin/python3
"""Fails when two source files of one test program or library define the
same name at file scope, or when a macro one of them defines meets a name in
another.

    scripts/test_names.py [BUILD_DIR]     (default build/asan)

Test programs and libraries are unity builds (cmake/Inkmoor.cmake): the
files of a program are compiled as one translation unit, those of a library
in batches, so helpers that are private
to each file (anonymous namespaces, `static`) share one scope. Most clashes
stop the compile, but two overloads of one helper name compile and the
wrong one may be called. This check reads the program's files from CMake's
own unity sources in BUILD_DIR and compares every file with every other of
the same program (not just of the same batch), so a clash is reported
whatever the batching. It reads C++ shallowly: definitions at namespace
scope (functions, types, variables) and #define.
"""
import collections
import glob
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")


def strip_literals(text):
    """The text with comments removed and string/char literals emptied; line
    breaks are kept so positions still give line numbers."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_preprocessor(text):
    """(code with directives blanked, {macro: line} defined and not undone)."""
    lines, macros = text.split("\n"), {}
    i = 0
    while i < len(lines):
        if lines[i].lstrip().startswith("#"):
            directive = lines[i]
            start = i
            while lines[i].endswith("\\") and i + 1 < len(lines):
                lines[i] = ""
                i += 1
                directive += lines[i]
            lines[i] = ""
            m = re.match(r"\s*#\s*(define|undef)\s+(\w+)", directive)
            if m and m.group(1) == "define":
                macros[m.group(2)] = start + 1
            elif m:
                macros.pop(m.group(2), None)
        i += 1
    return "\n".join(lines), macros


def drop_templates(stmt):
    """The statement without `template <...>` heads."""
    while True:
        m = re.search(r"\btemplate\s*<", stmt)
        if not m:
            return stmt
        depth, j = 1, m.end()
        while j < len(stmt) and depth:
            depth += {"<": 1, ">": -1}.get(stmt[j], 0)
            j += 1
        stmt = stmt[:m.start()] + " " + stmt[j:]


def top_level(stmt):
    """The statement with everything inside (), [] and <> removed."""
    out, depth = [], 0
    for c in stmt:
        if c in "([":
            depth += 1
        elif c in ")]" and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return re.sub(r"<[^<>;{}]*>", " ", re.sub(r"<[^<>;{}]*>", " ", "".join(out)))


def declarator_names(stmt):
    """The names `int a = 1, b[2] = {..}` or `std::mutex m` declares."""
    names = []
    for part in top_level(stmt).split(","):
        idents = IDENT.findall(part.split("=", 1)[0])
        if idents:
            names.append(idents[-1])
    return names


def defined_names(stmt, opens_body):
    """The names a namespace-scope statement defines."""
    stmt = drop_templates(stmt)
    stmt = re.sub(r"__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)", " ", stmt).strip()
    # A `using` names what exists elsewhere: the same alias or declaration in
    # two files is harmless, two different aliases stop the compile.
    if not stmt or re.match(r"(using|extern|friend|static_assert|namespace)\b", stmt):
        return []
    m = re.match(r"(?:typedef\s+)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+"
                 r"(?:\[\[[^\]]*\]\]\s*|alignas\([^)]*\)\s*)*(\w+)", stmt)
    if m and "=" not in stmt:
        return [m.group(1)] if opens_body else []  # a forward declaration defines nothing
    if stmt.startswith("typedef"):
        return IDENT.findall(top_level(stmt))[-1:]
    if "=" in re.sub(r"operator\s*[^\w\s(]+", "operator", stmt):  # not an operator's own name
        return declarator_names(stmt)
    paren = stmt.find("(")
    if paren >= 0:
        if not opens_body:
            return []  # a declaration, or an object built with arguments
        m = re.search(r"(~?[\w]+)\s*(?:<[^()]*>)?\s*$", stmt[:paren])
        if not m or "::" in stmt[:paren][-len(m.group(0)) - 2:] or m.group(1).startswith("operator"):
            return []  # a member defined out of class, or an operator
        name = m.group(1)
        return [] if re.fullmatch(r"[A-Z0-9_]+", name) else [name]  # macro calls (TEST_F)
    if len(IDENT.findall(top_level(stmt))) < 2:
        return []
    return declarator_names(stmt)


def file_scope_names(path):
    """({(namespace, name): line}, {macro: line}, set of identifiers)."""
    code, macros = split_preprocessor(strip_literals(open(path, encoding="utf-8").read()))
    names, stack, stmt, parens, line, stmt_line = {}, [], [], 0, 1, 1

    def at_namespace_scope():
        return all(kind != "body" for kind, _ in stack)

    def record(opens_body):
        space = "::".join(ns for kind, ns in stack if kind == "ns" and ns)
        for name in defined_names("".join(stmt), opens_body):
            names.setdefault((space, name), stmt_line)

    for c in code:
        if c == "\n":
            line += 1
        if not at_namespace_scope():
            if c == "{":
                stack.append(("body", ""))
            elif c == "}":
                stack.pop()
                if at_namespace_scope():
                    stmt, parens = [], 0
            continue
        if c in "([":
            parens += 1
        elif c in ")]":
            parens = max(0, parens - 1)
        if parens or c not in "{};":
            if not "".join(stmt).strip():
                stmt_line = line
            stmt.append(c)
            continue
        text = "".join(stmt).strip()
        if c == "{":
            m = re.fullmatch(r"(?:inline\s+)?namespace\s*([\w:]*)|extern\s*\"\"", text)
            if m:
                stack.append(("ns", m.group(1) or ""))
            else:
                record(True)
                stack.append(("body", ""))
        elif c == "}":
            if stack:
                stack.pop()
        else:
            record(False)
        stmt, parens = [], 0
    return names, macros, set(IDENT.findall(code))


def unity_programs(build_dir):
    """{program: [source files]} from CMake's unity sources."""
    programs = collections.defaultdict(list)
    pattern = os.path.join(build_dir, "**", "CMakeFiles", "*.dir", "Unity", "unity_*.cxx")
    for unity in sorted(glob.glob(pattern, recursive=True)):
        program = os.path.basename(os.path.dirname(os.path.dirname(unity)))[:-len(".dir")]
        for src in re.findall(r'#include "([^"]+)"', open(unity).read()):
            programs[program].append(src)
    return programs


def clashes(program, files, root):
    scanned = {f: file_scope_names(f) for f in files}
    rel = lambda f: os.path.relpath(f, root)
    seen, found = {}, []
    for f in files:
        for key, line in scanned[f][0].items():
            if key in seen and seen[key][0] != f:
                first, first_line = seen[key]
                name = "::".join(k for k in key if k)
                found.append(f"{program}: `{name}` is defined at file scope in both "
                             f"{rel(first)}:{first_line} and {rel(f)}:{line}")
            seen.setdefault(key, (f, line))
    for f in files:
        for macro, line in scanned[f][1].items():
            for other in files:
                if other != f and macro in scanned[other][2] | set(scanned[other][1]):
                    found.append(f"{program}: macro `{macro}` of {rel(f)}:{line} is also a name in {rel(other)}")
    return found


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build/asan"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    programs = unity_programs(build_dir)
    if not programs:
        print(f"test-names: no unity sources in {build_dir} (configure it with INKMOOR_UNITY_TESTS=ON)")
        return 1
    found = [c for program in sorted(programs) for c in clashes(program, programs[program], root)]
    for c in found:
        print("test-names: " + c)
    if found:
        print("test-names: the files of a test program or library are compiled together; give the "
              "helper a name of its own (for example after its file), move a shared one into the folder's "
              "fixture header, or #undef a file's macro at its end (docs/build.md)")
        return 1
    files = sum(len(f) for f in programs.values())
    print(f"test-names: {len(programs)} test programs and libraries, {files} files, no name defined twice")
    return 0


if __name__ == "__main__":
    sys.exit(main())
