" scrivel's unit text (.zox) and material (.mat) files. Set, not
" setfiletype: vim's own detection takes .mat for another format.
autocmd BufRead,BufNewFile *.zox set filetype=zox
autocmd BufRead,BufNewFile *.mat set filetype=mat
