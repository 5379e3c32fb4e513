" scrivel material (.mat): the classes of the VS Code grammar, in vim.
if exists("b:current_syntax")
  finish
endif
syntax case match
" Keywords are words of letters, digits and "_", whatever the user's setting.
syntax iskeyword @,48-57,_

" The format has no names but its keywords: any other word is an error.
syntax match matInvalid /\<[a-z][a-z0-9]*\>/
syntax keyword matKeyword material add_ambient ambient aux color controller diffuse emission
syntax keyword matKeyword env_factor fresnel matter normalize reflection reflection2 shadow_bias
syntax keyword matKeyword shininess specular substance texture texture_name tint tint_opacity queue_bias
syntax match matNumber /[-+]\=\%(\<\d\+\.\d*\|\.\d\+\|\<\d\+\)\%([eE][-+]\=\d\+\)\=/
syntax match matPunctuation /[{}\[\],:]/
syntax match matEscape /\\\+"\=/ contained
syntax region matString start=/"/ skip=/\\"/ end=/"/ contains=matEscape
syntax match matComment /\/\/.*$/
syntax match matComment /#.*$/

highlight default link matInvalid Error
highlight default link matKeyword Keyword
highlight default link matNumber Number
highlight default link matPunctuation Delimiter
highlight default link matEscape SpecialChar
highlight default link matString String
highlight default link matComment Comment

let b:current_syntax = "mat"
