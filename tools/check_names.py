#!/usr/bin/env python3
"""Lists the DG_/CS_/KIT_ constants of the sources and fails on a clash.

One meaning per name: a name is defined with one value wherever it is defined,
the kit (tools/kit) defines no game name (DG_..., CS_...), and a kit name
KIT_X that reuses a game name (X, or DG_X) holds the same value as it.

Usage: check_names.py ROOT [--list]
Scans ROOT/game, ROOT/tools, ROOT/tests and ROOT/bench. Exit 0 when clean,
1 with one line per clash, 2 on a usage error.
"""
import ast
import operator
import os
import re
import sys

FOLDERS = ("game", "tools", "tests", "bench")
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
NAME = r"(?:DG|CS|KIT)_[A-Z0-9_]+"
# constexpr <type> NAME = value;   (one or more declarators per statement)
STATEMENT = re.compile(r"\bconstexpr\b([^;{}()]*?)\b(" + NAME + r")\b\s*(\[\s*\])?\s*=\s*([^;]*);", re.S)
ANY_CONSTANT = re.compile(r"\bconstexpr\b[^;{}()=]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([^;]*);", re.S)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
CAST = re.compile(r"\b(?:u?int(?:8|16|32|64)_t|size_t|unsigned|int|long)\s*\(")
SUFFIX = re.compile(r"\b(0[xX][0-9A-Fa-f]+|\d+)[uUlL]+\b")
OPS = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
       ast.FloorDiv: operator.floordiv, ast.Div: operator.floordiv, ast.Mod: operator.mod,
       ast.LShift: operator.lshift, ast.RShift: operator.rshift, ast.BitOr: operator.or_,
       ast.BitAnd: operator.and_, ast.BitXor: operator.xor}


def strip_comments(text):
    # Keeps string literals intact enough for the values we compare.
    return COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def evaluate(expr, known, depth=0):
    """The integer value of a C++ constant expression, or None."""
    text = SUFFIX.sub(r"\1", CAST.sub("(", expr.strip()))
    try:
        tree = ast.parse(text, mode="eval")
    except SyntaxError:
        return None

    def ev(node):
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.BinOp) and type(node.op) in OPS:
            a, b = ev(node.left), ev(node.right)
            return None if a is None or b is None else OPS[type(node.op)](a, b)
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            a = ev(node.operand)
            return None if a is None else -a
        if isinstance(node, ast.Name) and node.id in known and depth < 8:
            return evaluate(known[node.id], known, depth + 1)
        return None

    try:
        return ev(tree.body)
    except (ZeroDivisionError, ValueError, TypeError, RecursionError):
        return None


def scan(root):
    """Returns (definitions, known): definitions is a list of (name, value text, file, line)."""
    definitions, known = [], {}
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "data")
            for f in sorted(files):
                if not f.endswith(SUFFIXES):
                    continue
                path = os.path.join(base, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    text = strip_comments(fh.read())
                rel = os.path.relpath(path, root)
                for m in ANY_CONSTANT.finditer(text):
                    known.setdefault(m.group(1), m.group(2))
                for m in STATEMENT.finditer(text):
                    line = text.count("\n", 0, m.start(2)) + 1
                    definitions.append((m.group(2), " ".join(m.group(4).split()), rel, line))
    return definitions, known


def value_of(text, known):
    v = evaluate(text, known)
    return ("int", v) if v is not None else ("text", text)


def show(value):
    kind, v = value
    return "0x%04X" % v if kind == "int" and v >= 0 else str(v)


def clashes(definitions, known):
    out = []
    by_name = {}
    for name, text, path, line in definitions:
        by_name.setdefault(name, []).append((value_of(text, known), path, line))
        if name.startswith(("DG_", "CS_")) and path.startswith(os.path.join("tools", "kit") + os.sep):
            out.append("%s:%d: %s: the kit names its places KIT_..., not with a game name"
                       % (path, line, name))
    for name, defs in sorted(by_name.items()):
        values = {v for v, _, _ in defs}
        if len(values) > 1:
            where = ", ".join("%s:%d = %s" % (p, l, show(v)) for v, p, l in defs)
            out.append("%s is defined with %d values: %s" % (name, len(values), where))
    for name, defs in sorted(by_name.items()):
        if not name.startswith("KIT_"):
            continue
        rest = name[len("KIT_"):]
        for game in (rest, "DG_" + rest):
            if game == name or not game.startswith(("DG_", "CS_")) or game not in by_name:
                continue
            kit_values = {v for v, _, _ in defs}
            game_values = {v for v, _, _ in by_name[game]}
            if kit_values != game_values:
                v, p, l = defs[0]
                gv, gp, gl = by_name[game][0]
                out.append("%s:%d: %s = %s reuses the game name %s = %s (%s:%d) with another value"
                           % (p, l, name, show(v), game, show(gv), gp, gl))
    return out


def main(argv):
    args = [a for a in argv[1:] if a != "--list"]
    if len(args) != 1 or not os.path.isdir(args[0]):
        print("usage: check_names.py ROOT [--list]", file=sys.stderr)
        return 2
    definitions, known = scan(args[0])
    if "--list" in argv:
        for name, text, path, line in sorted(definitions):
            print("%-32s %-12s %s:%d" % (name, show(value_of(text, known)), path, line))
    found = clashes(definitions, known)
    for line in found:
        print(line)
    if not definitions:
        print("check_names: no DG_/KIT_ constants found under %s" % args[0], file=sys.stderr)
        return 1
    print("check_names: %d definitions of %d names, %d clashes"
          % (len(definitions), len({d[0] for d in definitions}), len(found)), file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
