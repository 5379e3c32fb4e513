// Starts scrivel-lsp for .zox and .mat files: the build's own checks as you type.
"use strict";

const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration("scrivel").get("serverPath") || "scrivel-lsp";
  client = new LanguageClient(
    "scrivel",
    "scrivel",
    { command, args: [] },
    { documentSelector: [{ language: "zox" }, { language: "mat" }] }
  );
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
