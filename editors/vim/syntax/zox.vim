" scrivel unit text (.zox): the classes the tool's scanner gives, in vim.
if exists("b:current_syntax")
  finish
endif
syntax case match

" Where two items start at one place the later one wins; the scanner takes
" the longest match, so a shorter item only matches where no longer one can.
" Any byte no other item takes is an error, as the tool reports it.
syntax match zoxInvalid /[^ \t\r]/
" A directive that is not an include of a lower-case path: the whole line.
syntax match zoxInvalid /^@.*/
" Names, and dotted names; a dotted name that is longer than the number it
" starts with is a name ("1.5.2", "0X1F", "12ab").
syntax match zoxName /\.\=[A-Za-z0-9_]\+\%(\.[A-Za-z0-9_]\+\)*/
syntax match zoxName /[A-Za-z][A-Za-z0-9_]*::[A-Za-z][A-Za-z0-9_]*/
syntax match zoxNumber /\%(\d*\.\d\+\|\d\+\)\%([eE]\d\+\)\=[fF]\=\%([A-Za-z0-9_]\|\.[A-Za-z0-9_]\)\@!/
syntax match zoxNumber /\%(\d*\.\d\+\|\d\+\)[eE][-+]\d\+[fF]\=/
syntax match zoxNumber /0x\x\+\%([A-Za-z0-9_]\|\.[A-Za-z0-9_]\)\@!/
syntax match zoxNumber /[-+]\%(0x\x\+\|\%(\d*\.\d\+\|\d\+\)\%([eE][-+]\=\d\+\)\=[fF]\=\)/
syntax match zoxNumber /[$&]\x\{8}/
syntax match zoxPunctuation /[{}()\[\],:;]/
syntax match zoxKeyword /\%^ZoxNunit/
syntax match zoxInvalidEscape /\\[tx]/ contained
syntax match zoxEscape /\\\\\|\\"\|\\x\x\x/ contained
syntax region zoxString start=/"/ skip=/\\\\\|\\"/ end=/"/ contains=zoxEscape,zoxInvalidEscape
syntax match zoxKeyword /^@\ze\%(include "[a-z0-9_.\/]*"[ \t\r]*$\)/
syntax match zoxKeyword /\%(^@\)\@<=include\ze "[a-z0-9_.\/]*"[ \t\r]*$/
syntax match zoxString /\%(^@include \)\@<="[a-z0-9_.\/]*"\ze[ \t\r]*$/
syntax match zoxComment /\/\/.*$/
syntax match zoxComment /#.*$/
syntax region zoxComment start=/\/\*/ end=/\*\//

highlight default link zoxInvalid Error
highlight default link zoxInvalidEscape Error
highlight default link zoxName Identifier
highlight default link zoxNumber Number
highlight default link zoxPunctuation Delimiter
highlight default link zoxKeyword Keyword
highlight default link zoxEscape SpecialChar
highlight default link zoxString String
highlight default link zoxComment Comment

let b:current_syntax = "zox"
