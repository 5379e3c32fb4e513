"""Neovim's own LSP client attached to scrivel-lsp shows the tool's
messages at the tool's lines, and an edit that fixes one clears it."""

import json
import os
import subprocess

from conftest import EDITORS, FIXES, HERE


def test_neovim_shows_the_tools_messages(server_path: str, work: str,
                                         expected: dict[str, tuple[object, object]]) -> None:
    result = os.path.join(work, "nvim.json")
    files = ";".join(f"{os.path.join(work, name)}|{line}|{text}|{before}|{after}"
                     for name, (line, text, before, after) in FIXES.items())
    env = dict(os.environ, SCRIVEL_LSP=server_path, SCRIVEL_FILES=files, SCRIVEL_RESULT=result,
               XDG_STATE_HOME=work, XDG_DATA_HOME=work, XDG_CONFIG_HOME=work)
    # Set up as documented: both folders of the checkout on the runtime path.
    runtime = os.path.join(EDITORS, "nvim") + "," + os.path.join(EDITORS, "vim")
    subprocess.run(["nvim", "--headless", "-u", "NONE", "-i", "NONE", "-n",
                    "-c", f"set rtp+={runtime}",
                    "-c", f"luafile {os.path.join(HERE, 'nvim_diagnostics.lua')}",
                    # Reached only when the script failed: exit at once, not at the timeout.
                    "-c", "cquit"],
                   cwd=work, env=env, check=True, timeout=120, stdin=subprocess.DEVNULL,
                   capture_output=True)
    with open(result, encoding="utf-8") as f:
        shown = json.load(f)
    for entry in shown:
        name = os.path.basename(entry["path"])
        assert entry["filetype"] == name.rsplit(".", 1)[1]
        before, after = expected[name]
        assert {name: [(d[0], d[1]) for d in entry["before"]]} == before
        assert {name: [(d[0], d[1]) for d in entry["after"]]} == after
        # Errors, from scrivel.
        assert {(d[2], d[3]) for d in entry["before"]} == {(1, "scrivel")}
    assert sorted(os.path.basename(e["path"]) for e in shown) == sorted(FIXES)
