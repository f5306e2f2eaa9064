#!/usr/bin/env python3
"""Checks the project's Markdown pages as a reader sees them, parsed by cmark-gfm (CommonMark with
GitHub's tables): every fenced code block is closed where it was meant to close (a block left open
turns the rest of the page inside out: prose as code, code as prose), every line that starts like
a heading is one, every relative link and picture names a file that exists (and a heading of that
page where it names one), and the README's quick start runs as written: its shell blocks in
order, in a folder laid out as a clone after scripts/run-sample.sh (the built programs where that
script leaves them, the sample font), each command of its console sessions printing exactly what
the session shows, and each picture it shows being the file its commands make.

    scripts/check-docs.py BUILD_DIR      (holding app/glyphview and bake/glyphbake)

Exit status: 0 every page is sound, 1 a page is not, 2 a wrong command line or no cmark-gfm.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

NAMESPACE = "{http://commonmark.org/xml/1.0}"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FENCE = re.compile(r"^\s*(`{3,}|~{3,})")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")

problems = []


def Complain(path, line, text):
    problems.append(f"{os.path.relpath(path, ROOT)}:{line}: {text}")


def MarkdownFiles():
    """Every Markdown file of the sources, the build folders left out."""
    found = []
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = sorted(
            name for name in subfolders
            if not name.startswith(".") and name not in ("build", "node_modules"))
        found += [os.path.join(folder, name) for name in sorted(files) if name.endswith(".md")]
    return found


def ParseMarkdown(path):
    """The document as cmark-gfm parses it: its XML tree, with each node's place in the source."""
    result = subprocess.run(
        ["cmark-gfm", "--sourcepos", "-e", "table", "-e", "strikethrough", "-e", "autolink",
         "-t", "xml", path],
        capture_output=True, check=True)
    return ElementTree.fromstring(result.stdout)


def Place(node):
    """The first and last source lines of a node, from its sourcepos "1:1-3:4"."""
    start, end = node.get("sourcepos").split("-")
    return int(start.split(":")[0]), int(end.split(":")[0])


def Nodes(tree, kind):
    return tree.iter(NAMESPACE + kind)


def PlainText(node):
    """The text of a heading or a link as it reads, its code spans included."""
    return "".join(
        part.text or "" for part in node.iter()
        if part.tag in (NAMESPACE + "text", NAMESPACE + "code"))


def Anchors(tree):
    """The ids GitHub gives the page's headings: lower case, punctuation dropped, blanks as -,
    and -1, -2, ... after a repeated one."""
    anchors = set()
    seen = {}
    for heading in Nodes(tree, "heading"):
        slug = re.sub(r"[^\w\- ]", "", PlainText(heading).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else f"{slug}-{count}")
    return anchors


def CheckBlocks(path, tree, lines):
    """Fenced blocks closed by their own fence, no page text swallowed by one, and every line that
    starts like a heading outside the code blocks a heading."""
    inCode = set()
    for block in Nodes(tree, "code_block"):
        first, last = Place(block)
        inCode.update(range(first, last + 1))
        opening = FENCE.match(lines[first - 1])
        if not opening:
            Complain(path, first, "an indented code block (indented by mistake?)")
            continue
        closing = FENCE.match(lines[last - 1]) if last > first else None
        if (not closing or closing.group(1)[0] != opening.group(1)[0]
                or len(closing.group(1)) < len(opening.group(1))
                or lines[last - 1].strip() != closing.group(1)):
            Complain(path, first, f"the code block opened here is never closed: it runs to line "
                     f"{last}, the end of {'the page' if last == len(lines) else 'its list item'}")
        for offset, line in enumerate((block.text or "").split("\n")):
            if FENCE.match(line) or re.match(r"^#{2,6} \S", line):
                Complain(path, first + 1 + offset,
                         f"a code block holds the page's own Markdown: {line.strip()!r}")
    headings = {Place(heading)[0] for heading in Nodes(tree, "heading")}
    for number, line in enumerate(lines, 1):
        if number not in inCode and re.match(r"^#{1,6} ", line) and number not in headings:
            Complain(path, number, f"reads as no heading: {line!r}")


def CheckLinks(path, tree, anchorsOf):
    """Every relative link and picture names a file that exists, and a heading of it where the
    link names one; text that looks like a link but did not parse as one is reported too."""
    folder = os.path.dirname(path)
    for node in list(Nodes(tree, "link")) + list(Nodes(tree, "image")):
        destination = node.get("destination", "")
        line = Place(node)[0]
        if SCHEME.match(destination):
            continue
        target, _, fragment = destination.partition("#")
        targetPath = os.path.normpath(os.path.join(folder, target)) if target else path
        if not os.path.exists(targetPath):
            Complain(path, line, f"the link {destination!r} names no file")
            continue
        if not os.path.realpath(targetPath).startswith(ROOT + os.sep):
            Complain(path, line, f"the link {destination!r} leaves the sources")
        if fragment and targetPath.endswith(".md"):
            if fragment not in anchorsOf(targetPath):
                Complain(path, line, f"the link {destination!r} names no heading of that page")
    for text in Nodes(tree, "text"):
        if re.search(r"\]\([^)\s]*\)", text.text or ""):
            Complain(path, Place(text)[0], f"a link that did not parse: {text.text.strip()!r}")


def Section(tree, title):
    """The first and last source lines of the level-2 section of that title."""
    headings = [(Place(heading)[0], PlainText(heading).strip()) for heading in Nodes(tree, "heading")
                if heading.get("level") == "2"]
    for index, (line, text) in enumerate(headings):
        if text == title:
            end = headings[index + 1][0] - 1 if index + 1 < len(headings) else 10**9
            return line, end
    return None


def CheckSetup(path, tree):
    """The README's setup commands name scripts that are there and can be run."""
    section = Section(tree, "Setup: two commands")
    if section is None:
        Complain(path, 1, "has no section 'Setup: two commands'")
        return
    for block in Nodes(tree, "code_block"):
        first = Place(block)[0]
        if section[0] <= first <= section[1]:
            for offset, command in enumerate((block.text or "").splitlines()):
                script = os.path.join(ROOT, command.split()[0]) if command.strip() else ""
                if script and not os.access(script, os.X_OK):
                    Complain(path, first + 1 + offset, f"runs {command.split()[0]}, which is no "
                             "script of the clone")


def RunQuickStart(path, tree, build):
    """Runs the quick start's blocks in order in a folder laid out like a clone after
    scripts/run-sample.sh, and compares what its console sessions and pictures show."""
    section = Section(tree, "Quick start")
    if section is None:
        Complain(path, 1, "has no section 'Quick start'")
        return
    work = tempfile.mkdtemp(prefix="glyphview-docs.")
    try:
        for program, folder in (("glyphview", "app"), ("glyphbake", "bake")):
            built = os.path.join(build, folder, program)
            if not os.access(built, os.X_OK):
                Complain(path, section[0], f"the quick start needs {built}, which is not built")
                return
            os.makedirs(os.path.join(work, "build", "default", folder), exist_ok=True)
            os.symlink(built, os.path.join(work, "build", "default", folder, program))
        shutil.copytree(os.path.join(ROOT, "sample"), os.path.join(work, "sample"))

        script = ["set -euo pipefail"]
        steps = []  # (line in the page, what it runs, the output a session shows or None)
        for block in Nodes(tree, "code_block"):
            first = Place(block)[0]
            if not section[0] <= first <= section[1]:
                continue
            language = block.get("info", "")
            text = block.text or ""
            if language == "sh":
                script.append(text)
                steps.append((first, text.strip().splitlines()[0], None))
                script.append(f"echo {len(steps)} >> .docs-steps")
            elif language == "console":
                command = None
                for offset, line in enumerate(text.splitlines() + ["$ "]):
                    if line.startswith("$ "):
                        if command is not None:
                            index = len(steps) + 1
                            script.append(f"{{ {command}\n}} > .docs-output.{index} 2>&1 || true")
                            steps.append((commandLine, command, "".join(shown)))
                            script.append(f"echo {index} >> .docs-steps")
                        command, commandLine, shown = line[2:], first + 1 + offset, []
                    elif command is None:
                        Complain(path, first + 1 + offset, "a session line before any command")
                    else:
                        shown.append(line + "\n")
            else:
                Complain(path, first, f"a quick-start block of {language or 'no language'!r}: "
                         "only sh (run) and console (run and compared) blocks are allowed")
        with open(os.path.join(work, ".docs-script.sh"), "w", encoding="utf-8") as file:
            file.write("\n".join(script) + "\n")
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run(["bash", ".docs-script.sh"], cwd=work, env=environment,
                                capture_output=True, text=True, timeout=120)
        done = 0
        if os.path.exists(os.path.join(work, ".docs-steps")):
            with open(os.path.join(work, ".docs-steps"), encoding="utf-8") as file:
                done = len(file.read().split())
        if result.returncode != 0:
            line, command, _ = steps[min(done, len(steps) - 1)]
            Complain(path, line, f"the quick start fails at {command!r} (exit status "
                     f"{result.returncode}):\n{result.stdout}{result.stderr}")
        for index, (line, command, shown) in enumerate(steps, 1):
            if shown is None or index > done:
                continue
            with open(os.path.join(work, f".docs-output.{index}"), encoding="utf-8") as file:
                printed = file.read()
            if printed != shown:
                Complain(path, line, f"{command!r} prints\n{printed}where the page shows\n{shown}")
        for image in Nodes(tree, "image"):
            line = Place(image)[0]
            if section[0] <= line <= section[1]:
                shown = os.path.join(os.path.dirname(path), image.get("destination"))
                made = os.path.join(work, os.path.basename(shown))
                if not os.path.exists(made):
                    Complain(path, line, f"the quick start makes no {os.path.basename(shown)}, "
                             "the picture it shows")
                elif open(made, "rb").read() != open(shown, "rb").read():
                    Complain(path, line, f"{os.path.relpath(shown, ROOT)} is not what the quick "
                             "start's commands make (scripts/make-pictures.sh makes it)")
    finally:
        shutil.rmtree(work)


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print(f"usage: {sys.argv[0]} BUILD_DIR (holding app/glyphview and bake/glyphbake)",
              file=sys.stderr)
        return 2
    if shutil.which("cmark-gfm") is None:
        print("check-docs: needs cmark-gfm (scripts/setup.sh installs it)", file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    trees = {}

    def TreeOf(path):
        if path not in trees:
            trees[path] = ParseMarkdown(path)
        return trees[path]

    anchors = {}

    def AnchorsOf(path):
        if path not in anchors:
            anchors[path] = Anchors(TreeOf(path))
        return anchors[path]

    pages = MarkdownFiles()
    for path in pages:
        with open(path, encoding="utf-8") as file:
            lines = file.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        tree = TreeOf(path)
        CheckBlocks(path, tree, lines)
        CheckLinks(path, tree, AnchorsOf)
    readme = os.path.join(ROOT, "README.md")
    CheckSetup(readme, TreeOf(readme))
    RunQuickStart(readme, TreeOf(readme), build)

    for problem in problems:
        print(f"check-docs: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"check-docs: {len(pages)} pages render as written, their links resolve, and the "
          "README's quick start runs as shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
