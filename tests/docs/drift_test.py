#!/usr/bin/env python3
"""What the documents say against what the commands do, so that the two
cannot drift apart: for each command, the options its --help lists and the
environment variables its code reads (or sets for the programs it runs) are
each in its manual page, under OPTIONS and ENVIRONMENT, and the manual page
names nothing there that the command does not have; the README's layout table
names every top-level folder of the tree, and only folders that are there.

The variables are found in the code, never listed here: each getenv, setenv
and unsetenv in the folders the command is built from, its name a string
literal, a constant, a parameter whose callers pass literals, or a field of
a settings table's entry (a struct whose entries are written with the name
first, as command::Setting's are). A name counts for a command where its
linked executable holds it, so that code the linker left out (the progress
reporter's setting in the poster, which never draws) does not count. A read
this cannot follow fails the test, naming its place.

  drift_test.py SOURCE_DIR COMMAND=EXECUTABLE=FOLDER;FOLDER... ...
"""
import fnmatch
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = ""
COMMANDS = []  # (name, executable, [source folders])

SOURCE_SUFFIXES = (".cpp", ".h", ".c")
ENVIRONMENT_CALL = re.compile(r"\b(?:secure_getenv|getenv|setenv|unsetenv)\s*\(")
LITERAL = re.compile(r'^"([A-Za-z_][A-Za-z0-9_]*)"$')
IDENTIFIER = re.compile(r"^(?:\w+::)*(\w+)$")
FIELD = re.compile(r"^(?:\w+::)*(\w+)\s*(?:\.|->)\s*\w+$")
# A parameter as a declaration or definition writes it: a type, then perhaps
# a name and a default (const char* name, const std::string&).
DECLARED_PARAMETER = re.compile(r"^(?:const\s+)?(?:\w+::)*\w+(?:<[^()]*>)?(?:\s*[*&]+\s*|\s+)(?:const\s+)?\w*(?:\s*=.*)?$")
# The last function header before a place: name and parameters.
FUNCTION_HEADER = re.compile(r"\b(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?\{")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


CHARACTER_LITERAL = re.compile(r"'(?:\\.|[^\\'])'")


def without_comments(text):
    """The text with // and /* */ comments taken away, string and character
    literals kept as they are."""
    out, i, n = [], 0, len(text)
    while i < n:
        character = CHARACTER_LITERAL.match(text, i) if text[i] == "'" else None
        if character:
            out.append(character.group(0))
            i = character.end()
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif text[i] == '"':
            end = i + 1
            while end < n and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            out.append(text[i:end + 1])
            i = end + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def arguments_of(text, open_at):
    """The top-level arguments of the call whose '(' is at open_at."""
    depth, start, items = 0, open_at + 1, []
    for i in range(open_at, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                items.append(text[start:i].strip())
                return items
        elif c == "," and depth == 1:
            items.append(text[start:i].strip())
            start = i + 1
    return items


def enclosing_parameter(text, at, name):
    """(function, index, declaration) of the parameter `name` of the
    function whose body holds the place `at`, or None."""
    headers = list(FUNCTION_HEADER.finditer(text, 0, at))
    if not headers:
        return None
    function, parameters = headers[-1].group(1), headers[-1].group(2).split(",")
    for index, parameter in enumerate(parameters):
        if re.search(r"\b%s\s*$" % name, parameter.strip()):
            return function, index, parameter.strip()
    return None


class Sources:
    """The C and C++ sources of some folders, comments taken away."""

    def __init__(self, folders):
        self.files = {}
        for folder in folders:
            for name in sorted(os.listdir(folder)):
                path = os.path.join(folder, name)
                if name.endswith(SOURCE_SUFFIXES) and os.path.isfile(path):
                    self.files[path] = without_comments(read(path))

    def literal_initializers(self, pattern):
        """First string literals of the initializers `pattern{"NAME", ...`."""
        found = set()
        for text in self.files.values():
            found.update(re.findall(pattern + r'\s*\{\s*"([A-Za-z_][A-Za-z0-9_]*)"', text))
        return found

    def place(self, path, at, call):
        return "%s:%d: %s" % (os.path.relpath(path, SOURCE_DIR), self.files[path].count("\n", 0, at) + 1, call)

    def literal_arguments(self, function, index):
        """The literals the calls of function pass as its argument index,
        and the places of the calls that pass something else (its
        declarations and definition aside)."""
        found, others = set(), []
        for path, text in self.files.items():
            for call in re.finditer(r"\b%s\s*\(" % re.escape(function), text):
                items = arguments_of(text, call.end() - 1)
                if index >= len(items) or DECLARED_PARAMETER.match(items[index]):
                    continue
                literal = LITERAL.match(items[index])
                if literal:
                    found.add(literal.group(1))
                else:
                    others.append(self.place(path, call.start(), "%s(%s)" % (function, ", ".join(items))))
        return found, others

    def names_of(self, expression, text, at):
        """The variable names an argument of an environment call can hold,
        and the places of the calls that pass it on and that this cannot
        follow."""
        literal = LITERAL.match(expression)
        if literal:
            return {literal.group(1)}, []
        field = FIELD.match(expression)
        if field:
            # An entry written out (kThreadsSetting.name), else a parameter
            # of the entries' type (setting.name): every entry of that type.
            entry = self.literal_initializers(r"\b%s" % field.group(1))
            if entry:
                return entry, []
            parameter = enclosing_parameter(text, at, field.group(1))
            kind = parameter and re.match(r"(?:const\s+)?(?:\w+::)*(\w+)", parameter[2])
            return (self.literal_initializers(r"\b%s\s+\w+" % kind.group(1)) if kind else set()), []
        identifier = IDENTIFIER.match(expression)
        if identifier:
            name = identifier.group(1)
            constant = re.search(r"\b%s\s*(?:\[\s*\])?\s*=\s*\"([A-Za-z_][A-Za-z0-9_]*)\"" % name, text)
            if constant:
                return {constant.group(1)}, []
            parameter = enclosing_parameter(text, at, name)
            if parameter:
                return self.literal_arguments(parameter[0], parameter[1])
        return set(), []

    def environment(self):
        """Every name the sources read or set, and the calls not followed."""
        names, unfollowed = set(), []
        for path, text in self.files.items():
            for call in ENVIRONMENT_CALL.finditer(text):
                argument = arguments_of(text, call.end() - 1)[0]
                found, passed_on = self.names_of(argument, text, call.start())
                names |= found
                unfollowed += [place for place in passed_on if place not in unfollowed]
                if not found and not passed_on:
                    unfollowed.append(self.place(path, call.start(), "%s%s)" % (call.group(0), argument)))
        return names, unfollowed


def in_executable(executable, names):
    """The names the linked executable holds as strings (the linker may
    keep one as the end of a longer string that ends alike)."""
    with open(executable, "rb") as f:
        image = f.read()
    return {name for name in names if name.encode() + b"\0" in image}


# Manual pages: the tags of a section's .TP entries, in plain words.
def roff_plain(line):
    line = re.sub(r"\\f[BIRP]", "", line)
    line = line.replace("\\-", "-").replace("\\(aq", "'").replace('"', " ")
    return re.sub(r"^\.\w+\s*", "", line)


def section_tags(page, section):
    lines = read(page).splitlines()
    tags, inside = [], False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            inside = line.split(None, 1)[1].strip('"') == section if len(line.split(None, 1)) > 1 else False
        elif inside and line.startswith(".TP") and i + 1 < len(lines):
            tags.append(roff_plain(lines[i + 1]))
    return tags


OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def manual_options(page):
    return {option for tag in section_tags(page, "OPTIONS") for option in OPTION.findall(tag)}


def manual_variables(page):
    return {name for tag in section_tags(page, "ENVIRONMENT") for name in re.findall(r"\b[A-Z][A-Z0-9_]+\b", tag)}


def help_options(executable):
    """The options in the first column of --help: a line that starts with
    two spaces and the option's name."""
    said = subprocess.run([executable, "--help"], capture_output=True, text=True, check=True).stdout
    return {match.group(1) for match in re.finditer(r"^  (--[a-z][a-z0-9-]*)", said, re.M)}


# Every way the code names a variable, and one it cannot follow: what the
# scanner must find in it, worked out by reading it.
FIXTURE_SOURCES = {
    "knobs.h": """
        // A settings table's entries, the name first.
        struct Knob { const char* name; int least; };
        inline constexpr Knob kWidthKnob{"FIXTURE_WIDTH", 1};
        std::string commandFrom(const std::string& fallback, const char* variable);
    """,
    "knobs.cpp": """
        #include "knobs.h"
        namespace {
        constexpr char kPause[] = "FIXTURE_PAUSE";
        constexpr Knob kDepthKnob{"FIXTURE_DEPTH", 8};
        // getenv("FIXTURE_IN_A_COMMENT") is no read.
        const char* either(const char* name, const char* olderName) {
          const char* value = std::getenv(name);
          return value ? value : getenv(olderName);
        }
        }  // namespace
        int knobValue(const Knob& knob) { return std::getenv(knob.name) ? 1 : 0; }
        void reads() {
          getenv("FIXTURE_LITERAL");
          std::getenv(kPause);
          either("FIXTURE_NEW", "FIXTURE_OLD");
          either(std::string("FIXTURE_BUILT").c_str(), "FIXTURE_OLD");
          setenv(kWidthKnob.name, "3", 1);
          unsetenv("FIXTURE_UNSET");
          std::putchar('"');  // getenv("FIXTURE_AFTER_A_QUOTE") is none either.
          std::puts("FIXTURE_ONLY_SAID");
        }
        std::string unfollowable(const std::string& s) { return std::getenv(s.c_str()); }
    """,
    "commands.cpp": """
        std::string commandFrom(const std::string& fallback, const char* variable) {
          const char* given = std::getenv(variable);
          return given ? given : fallback;
        }
        void submit() { commandFrom("hollow-still", "FIXTURE_COMMAND"); }
    """,
}


class Scanner(unittest.TestCase):
    def test_fixture(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in FIXTURE_SOURCES.items():
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            names, unfollowed = Sources([folder]).environment()
        self.assertEqual({"FIXTURE_WIDTH", "FIXTURE_DEPTH", "FIXTURE_PAUSE", "FIXTURE_LITERAL", "FIXTURE_NEW",
                          "FIXTURE_OLD", "FIXTURE_UNSET", "FIXTURE_COMMAND"}, names)
        self.assertEqual([("knobs.cpp", 'either(std::string("FIXTURE_BUILT").c_str(), "FIXTURE_OLD")'),
                          ("knobs.cpp", "getenv(s.c_str())")],
                         [(os.path.basename(place.split(":")[0]), place.split(": ", 1)[1]) for place in unfollowed])

    def test_linked_names(self):
        with tempfile.NamedTemporaryFile() as image:
            # As a linker keeps strings: one on its own, one as the end of a
            # longer one, one only inside a longer text.
            image.write(b"\x7fELF\0FIXTURE_LITERAL\0a message ending in FIXTURE_NEW\0FIXTURE_OLD is said\0")
            image.flush()
            self.assertEqual({"FIXTURE_LITERAL", "FIXTURE_NEW"},
                             in_executable(image.name, {"FIXTURE_LITERAL", "FIXTURE_NEW", "FIXTURE_OLD"}))


class CommandDocuments(unittest.TestCase):
    def test_options(self):
        for name, executable, _ in COMMANDS:
            with self.subTest(command=name):
                page = os.path.join(SOURCE_DIR, "packaging", "man", name + ".1.in")
                helped, documented = help_options(executable), manual_options(page)
                self.assertTrue(helped, "%s --help lists no option" % name)
                self.assertEqual(set(), helped - documented,
                                 "options of %s --help missing from OPTIONS in %s(1)" % (name, name))
                self.assertEqual(set(), documented - helped,
                                 "options in OPTIONS of %s(1) that %s --help does not list" % (name, name))

    def test_environment(self):
        for name, executable, folders in COMMANDS:
            with self.subTest(command=name):
                page = os.path.join(SOURCE_DIR, "packaging", "man", name + ".1.in")
                named, unfollowed = Sources(folders).environment()
                self.assertEqual([], unfollowed, "environment calls whose variable this test cannot find")
                read_here = in_executable(executable, named)
                documented = manual_variables(page)
                self.assertEqual(set(), read_here - documented,
                                 "variables %s reads missing from ENVIRONMENT in %s(1)" % (name, name))
                self.assertEqual(set(), documented - read_here,
                                 "variables in ENVIRONMENT of %s(1) that %s does not read" % (name, name))


def tree_folders(root=None):
    """The tree's own folders at every depth ("tests", "tests/harness"): as
    git has them, else as they stand less the top-level folders .gitignore
    leaves out."""
    root = root or SOURCE_DIR
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        folders = set()
        for path in listed.stdout.decode().split("\0"):
            parts = path.split("/")[:-1]
            folders.update("/".join(parts[:depth]) for depth in range(1, len(parts) + 1))
        return folders
    ignored = [line.strip().strip("/") for line in read(os.path.join(root, ".gitignore")).splitlines()
               if line.strip() and not line.startswith("#")]
    tops = [name for name in os.listdir(root)
            if os.path.isdir(os.path.join(root, name)) and name != ".git"
            and not any(fnmatch.fnmatch(name, pattern) for pattern in ignored)]
    return {os.path.relpath(os.path.join(place, name), root)
            for top in tops for place, names, _ in os.walk(os.path.join(root, top)) for name in names} | set(tops)


def top_level_folders(root=None):
    return {folder for folder in tree_folders(root) if "/" not in folder}


def layout_rows():
    """The folders the first column of the README's layout table names."""
    text = read(os.path.join(SOURCE_DIR, "README.md"))
    layout = text.split("\n## Layout\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"^\| `([^`]+)/` \|", layout, re.M)


class Layout(unittest.TestCase):
    def test_every_folder_has_a_row(self):
        rows = layout_rows()
        for folder in sorted(top_level_folders()):
            with self.subTest(folder=folder):
                self.assertIn(folder, rows, "the README's layout table has no row for %s/" % folder)

    def test_every_row_is_a_folder(self):
        folders = tree_folders()
        for row in layout_rows():
            with self.subTest(row=row):
                self.assertIn(row, folders, "the README's layout table names %s/, which is not in the tree" % row)

    def test_an_ignored_folder_is_not_in_the_tree(self):
        # A tracked folder and two that .gitignore leaves out, build/ one:
        # only the tracked one is the tree's, with git and without it (a
        # row naming build/ must fail).
        with tempfile.TemporaryDirectory() as root:
            for path, text in (("src/part/a.cpp", ""), ("build/made/it.o", ""), ("scratch/note", ""),
                               (".gitignore", "build/\nscratch/\n")):
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            self.assertEqual({"src", "src/part"}, tree_folders(root), "without git")
            quiet = {"capture_output": True, "check": True}
            subprocess.run(["git", "-C", root, "init", "-q"], **quiet)
            subprocess.run(["git", "-C", root, "add", "src", ".gitignore"], **quiet)
            self.assertEqual({"src", "src/part"}, tree_folders(root), "with git")


if __name__ == "__main__":
    SOURCE_DIR = sys.argv[1]
    for entry in sys.argv[2:]:
        name, executable, folders = entry.split("=", 2)
        COMMANDS.append((name, executable, folders.split(";")))
    unittest.main(argv=sys.argv[:1], verbosity=2)
