"""The extension's TextMate grammars under the tokenizer VS Code uses, and
the .vsix that vsce makes of the extension."""

import json
import os
import subprocess
import zipfile
from typing import Any

from conftest import EDITORS, HERE
from highlight_cases import CASES, Case

SOURCE = os.path.dirname(EDITORS)
# Each class is the scope that begins with one of these.
SCOPES = {
    "keyword": ("keyword.",),
    "name": ("entity.name.", "variable."),
    "number": ("constant.numeric.",),
    "string": ("string.",),
    "escape": ("constant.character.escape.",),
    "comment": ("comment.",),
    "punctuation": ("punctuation.",),
    "invalid": ("invalid.",),
}


def tokenize(extension: str, cases: list[Case], corpora: list[dict[str, str]]) -> Any:
    request = {"modules": os.path.join(extension, "node_modules"),
               "grammars": os.path.join(extension, "syntaxes"),
               "cases": [{"format": c.format, "text": c.text} for c in cases],
               "corpora": corpora}
    run = subprocess.run(["node", os.path.join(HERE, "tokenize.js")], input=json.dumps(request),
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def test_scopes_of_each_case(extension: str) -> None:
    found = tokenize(extension, CASES, [])["cases"]
    wrong = []
    for case, tokens in zip(CASES, found):
        at = case.text.index(case.target, case.start)
        scopes = [t["scopes"] for t in tokens if t["start"] <= at < t["end"]][0]
        # A comment's or string's own punctuation counts as the comment or string.
        whole = case.cls in ("comment", "string")
        if not any(s.startswith(SCOPES[case.cls]) for s in (scopes if whole else scopes[-1:])):
            wrong.append((case, scopes))
    assert wrong == []


def corpus_files() -> list[dict[str, str]]:
    found = []
    for folder in ("samples/content", "fuzz/corpus"):
        for where, _, names in os.walk(os.path.join(SOURCE, folder)):
            for name in sorted(names):
                kind = name.rsplit(".", 1)[-1]
                if kind in ("zox", "mat"):
                    found.append({"format": kind, "path": os.path.join(where, name)})
    return found


def test_no_line_of_the_corpora_takes_over_10_ms(extension: str) -> None:
    corpora = corpus_files()
    assert {c["format"] for c in corpora} == {"zox", "mat"}
    found = tokenize(extension, [], corpora)["corpora"]
    assert all(c["lines"] > 0 for c in found)
    slow = [(c["path"], c["slowest"]) for c in found if c["slowest"] > 10]
    assert slow == []


def test_vsce_packages_the_extension(extension: str, tmp_path: "os.PathLike[str]") -> None:
    vsix = os.path.join(tmp_path, "scrivel.vsix")
    subprocess.run([os.path.join(extension, "node_modules", ".bin", "vsce"), "package",
                    "--skip-license", "--allow-missing-repository", "-o", vsix],
                   cwd=extension, check=True, timeout=300, capture_output=True)
    with zipfile.ZipFile(vsix) as archive:
        names = set(archive.namelist())
        manifest = json.loads(archive.read("extension/package.json"))
        for name in ("syntaxes/zox.tmLanguage.json", "syntaxes/mat.tmLanguage.json",
                     "zox-language-configuration.json", "mat-language-configuration.json",
                     "extension.js"):
            with open(os.path.join(EDITORS, "vscode", "scrivel", name), "rb") as f:
                assert archive.read("extension/" + name) == f.read(), name
    grammars = manifest["contributes"]["grammars"]
    assert {(g["language"], g["scopeName"], g["path"]) for g in grammars} == {
        ("zox", "source.zox", "./syntaxes/zox.tmLanguage.json"),
        ("mat", "source.mat", "./syntaxes/mat.tmLanguage.json")}
    languages = manifest["contributes"]["languages"]
    assert {(g["id"], tuple(g["extensions"])) for g in languages} == {
        ("zox", (".zox",)), ("mat", (".mat",))}
    assert manifest["main"] == "./extension.js"
    # The client library goes in; the test and packaging tools do not.
    assert "extension/node_modules/vscode-languageclient/package.json" in names
    assert not any("vscode-textmate" in n or "@vscode/vsce" in n for n in names)
    assert "extension.vsixmanifest" in names
