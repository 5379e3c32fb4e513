// What VS Code's problem matchers of tasks.json make of a task's output: each
// matcher tried on each line, files resolved as its fileLocation says, with
// the workspace folder given. Prints the problems as JSON.
'use strict';
const fs = require('fs');
const path = require('path');

const [tasksFile, outputFile, workspaceFolder] = process.argv.slice(2);
const tasks = JSON.parse(fs.readFileSync(tasksFile, 'utf8')).tasks;
const output = fs.readFileSync(outputFile, 'utf8');
const problems = [];
for (const task of tasks) {
  for (const matcher of task.problemMatcher) {
    const p = matcher.pattern;
    const regexp = new RegExp(p.regexp);
    const [how, folder] = matcher.fileLocation;
    if (how !== 'relative') throw new Error(`fileLocation ${how} is not handled here`);
    const base = folder.replace('${workspaceFolder}', workspaceFolder);
    // VS Code splits the output into lines on LF, keeping a CR before it.
    for (const line of output.split('\n')) {
      const m = regexp.exec(line);
      if (!m) continue;
      problems.push({
        file: path.join(base, m[p.file]),
        line: p.line ? Number(m[p.line]) : null,
        severity: m[p.severity].toLowerCase(),
        message: m[p.message],
      });
    }
  }
}
console.log(JSON.stringify(problems));
