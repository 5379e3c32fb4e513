// Tokenizes with the grammars of the VS Code extension, as VS Code does
// (vscode-textmate on vscode-oniguruma). Reads a JSON request on standard
// input: { modules, grammars, cases: [{format, text}], corpora: [{format, path}] }
// and writes for each case the scopes of every token, and for each corpus
// file the time of its slowest line in milliseconds.
"use strict";

const fs = require("fs");
const path = require("path");

async function main() {
  const request = JSON.parse(fs.readFileSync(0, "utf8"));
  const textmate = require(path.join(request.modules, "vscode-textmate"));
  const oniguruma = require(path.join(request.modules, "vscode-oniguruma"));
  const wasm = fs.readFileSync(path.join(request.modules, "vscode-oniguruma", "release", "onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scope) => {
      const file = path.join(request.grammars, scope.replace("source.", "") + ".tmLanguage.json");
      return textmate.parseRawGrammar(fs.readFileSync(file, "utf8"), file);
    },
  });
  const grammars = {
    zox: await registry.loadGrammar("source.zox"),
    mat: await registry.loadGrammar("source.mat"),
  };
  const tokenize = (grammar, text, each) => {
    let state = textmate.INITIAL;
    for (const line of text.split("\n")) {
      const started = process.hrtime.bigint();
      const result = grammar.tokenizeLine(line, state);
      each(line, result.tokens, Number(process.hrtime.bigint() - started) / 1e6);
      state = result.ruleStack;
    }
  };
  const cases = request.cases.map((c) => {
    const tokens = [];
    tokenize(grammars[c.format], c.text, (line, found) => {
      for (const token of found) tokens.push({ start: token.startIndex, end: token.endIndex, scopes: token.scopes });
    });
    return tokens;
  });
  const corpora = request.corpora.map((c) => {
    const text = fs.readFileSync(c.path).toString("utf8");
    // The first pass compiles the grammar's expressions, once per process
    // as in the editor. A line's time is its least over five passes: a slow
    // expression is slow every time, a busy machine only now and then.
    tokenize(grammars[c.format], text, () => {});
    const least = [];
    for (let pass = 0; pass < 5; ++pass) {
      let index = 0;
      tokenize(grammars[c.format], text, (line, tokens, ms) => {
        least[index] = pass === 0 ? ms : Math.min(least[index], ms);
        index += 1;
      });
    }
    return { path: c.path, lines: least.length, slowest: Math.max(0, ...least) };
  });
  process.stdout.write(JSON.stringify({ cases, corpora }));
}

main().catch((failure) => {
  process.stderr.write(String(failure && failure.stack ? failure.stack : failure) + "\n");
  process.exit(1);
});
