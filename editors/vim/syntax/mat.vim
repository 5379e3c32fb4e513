" scrivel material (.mat): the classes the tool's scanner gives, in vim.
if exists("b:current_syntax")
  finish
endif
syntax case match

" Where two items start at one place the later one wins; the scanner takes
" the longest match, so a shorter item only matches where no longer one can.
" Any byte no other item takes is an error, as the tool reports it.
syntax match matInvalid /[^ \t\r]/
" The format has no names but its keywords: any other word is an error.
syntax match matInvalid /[a-z][a-z0-9]*/
" A keyword without "_" wins only where no letter or digit makes the word
" longer; one with "_" is longer than the word before it, and than "tint".
syntax match matKeyword /\%(material\|ambient\|aux\|color\|controller\|diffuse\|emission\|fresnel\|matter\|normalize\|reflection2\|reflection\|shininess\|specular\|substance\|texture\|tint\)[a-z0-9]\@!/
syntax match matKeyword /\%(add_ambient\|env_factor\|shadow_bias\|texture_name\|tint_opacity\|queue_bias\)/
syntax match matNumber /[-+]\=\%(\%(\d\+\.\d*\|\.\d\+\)\%([eE][-+]\=\d\+\)\=\|\d\+\%([eE][-+]\=\d\+\)\=\)/
syntax match matPunctuation /[{}\[\],:]/
" A string of path characters; any other string is an error, up to the
" next double quote that no backslash stands before.
syntax region matInvalid start=/"/ skip=/\\\+[^\\]/ end=/"/
syntax match matString /"[-./0-9A-Za-z_]\+"/
syntax match matComment /\/\/.*$/
syntax match matComment /#.*$/

highlight default link matInvalid Error
highlight default link matKeyword Keyword
highlight default link matNumber Number
highlight default link matPunctuation Delimiter
highlight default link matString String
highlight default link matComment Comment

let b:current_syntax = "mat"
