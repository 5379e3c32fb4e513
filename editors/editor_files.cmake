# The editor files users copy from or load: the matchers of the tool's
# messages, highlighting of both formats, and the clients of scrivel-lsp,
# installed below `to` (share/scrivel/editors in the Debian package, editors
# in the Windows zip).
set(scrivel_editor_files_dir ${CMAKE_CURRENT_LIST_DIR})
function(scrivel_install_editor_files to)
  set(here ${scrivel_editor_files_dir})
  install(FILES ${here}/vscode/tasks.json DESTINATION ${to}/vscode)
  install(FILES ${here}/vim/scrivel.vim DESTINATION ${to}/vim)
  install(FILES ${here}/vim/ftdetect/scrivel.vim DESTINATION ${to}/vim/ftdetect)
  install(FILES ${here}/vim/syntax/zox.vim ${here}/vim/syntax/mat.vim DESTINATION ${to}/vim/syntax)
  install(FILES ${here}/nvim/lua/scrivel.lua DESTINATION ${to}/nvim/lua)
  install(FILES ${here}/emacs/scrivel.el ${here}/emacs/scrivel-mode.el DESTINATION ${to}/emacs)
  # The VS Code extension as source; the .vsix is made from it with vsce.
  install(FILES ${here}/vscode/scrivel/package.json ${here}/vscode/scrivel/package-lock.json
                ${here}/vscode/scrivel/extension.js ${here}/vscode/scrivel/README.md ${here}/vscode/scrivel/.vscodeignore
                ${here}/vscode/scrivel/zox-language-configuration.json
                ${here}/vscode/scrivel/mat-language-configuration.json
          DESTINATION ${to}/vscode/scrivel)
  install(FILES ${here}/vscode/scrivel/syntaxes/zox.tmLanguage.json
                ${here}/vscode/scrivel/syntaxes/mat.tmLanguage.json
          DESTINATION ${to}/vscode/scrivel/syntaxes)
endfunction()
