" scrivel unit text (.zox): the classes of the VS Code grammar, in vim.
if exists("b:current_syntax")
  finish
endif
syntax case match

" Later items win where two start at one place: names first, comments last.
syntax match zoxName /\<[A-Za-z][A-Za-z0-9_]*\>/
syntax match zoxName /\.\=\<[A-Za-z0-9_]\+\%(\.[A-Za-z0-9_]\+\)*/
syntax match zoxName /\<[A-Za-z][A-Za-z0-9_]*::[A-Za-z][A-Za-z0-9_]*\>/
syntax match zoxNumber /[-+]\=\<\d\+\>/
syntax match zoxNumber /[-+]\=\%(\<\d*\.\d\+\|\<\d\+\)\%([eE][-+]\=\d\+\)\=[fF]\=\>/
syntax match zoxNumber /[-+]\=\<0x\x\+\>/
syntax match zoxNumber /[$&]\x\{8}\>/
syntax match zoxPunctuation /[{}()\[\],:;]/
syntax match zoxKeyword /^\s*\zsZoxNunit\>/
syntax match zoxKeyword /^@include\>/
syntax match zoxBadEscape /\\[tx]/ contained
syntax match zoxEscape /\\\\\|\\"\|\\x\x\x/ contained
syntax region zoxString start=/"/ skip=/\\\\\|\\"/ end=/"/ contains=zoxEscape,zoxBadEscape
syntax match zoxComment /\/\/.*$/
syntax match zoxComment /#.*$/
syntax region zoxComment start=/\/\*/ end=/\*\//

highlight default link zoxName Identifier
highlight default link zoxNumber Number
highlight default link zoxPunctuation Delimiter
highlight default link zoxKeyword Keyword
highlight default link zoxEscape SpecialChar
highlight default link zoxBadEscape Error
highlight default link zoxString String
highlight default link zoxComment Comment

let b:current_syntax = "zox"
