" scrivel-build in vim's quickfix list: :make converts the content root and
" :cnext walks the tool's messages to their files and lines.
"
" Open vim in the content root B/ROOT (the tool's paths are relative to it),
" set $SCRIVEL_TOOL to B/bin/<name>/scrivel and :source this file.
let &makeprg = 'scrivel-build $SCRIVEL_TOOL ' . fnamemodify(getcwd(), ':t') . ' -k 0'

" scrivel-build names the root it works in, so paths resolve against it from
" any folder; lines printed by the tool run directly resolve against the
" current folder. Messages that name no file of the root are left out.
let &errorformat = join([
      \ "%Dscrivel-build: Entering directory '%f'",
      \ "%Xscrivel-build: Leaving directory '%f'",
      \ '*** %tRROR *** : [%*[^]]] %f(%l): %m',
      \ '*** %tARNING *** : [%*[^]]] %f(%l): %m',
      \ '%-G*** %.%# *** : [%.%#',
      \ '%-G*** %.%# *** : <%.%#',
      \ '%-G*** %.%# *** : scrivel: %.%#',
      \ '*** %tRROR *** : %f: %m',
      \ '*** %tARNING *** : %f: %m',
      \ '%-G%.%#'], ',')

" The tool ends its lines with "\r\n" and vim keeps the "\r" in the message:
" it is taken off once the list is read.
function! s:DropCarriageReturns() abort
  call setqflist(map(getqflist(), {_, e -> extend(e, {'text': substitute(e.text, '\r$', '', '')})}), 'r')
endfunction
augroup scrivel_quickfix
  autocmd!
  autocmd QuickFixCmdPost make,cfile,cgetfile,caddfile,cbuffer,cgetbuffer,caddbuffer call s:DropCarriageReturns()
augroup END
