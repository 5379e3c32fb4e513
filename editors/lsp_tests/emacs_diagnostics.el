;;; emacs_diagnostics.el --- eglot and flymake with scrivel-lsp, in batch  -*- lexical-binding: t -*-

;; Opens each file of SCRIVEL_FILES (";"-separated "path|line|text|before|after")
;; under eglot, waits for flymake to show its diagnostics, replaces the line
;; with the text, waits again and writes what flymake shows to SCRIVEL_RESULT.

(require 'eglot)
(require 'json)
(add-to-list 'load-path (getenv "SCRIVEL_EMACS"))
(require 'scrivel-mode)
(setq scrivel-lsp-program (getenv "SCRIVEL_LSP"))

(defun scrivel-test-shown ()
  (sort (mapcar (lambda (d)
                  (format "%d\t%s\t%s" (line-number-at-pos (flymake-diagnostic-beg d))
                          (flymake-diagnostic-type d) (flymake-diagnostic-text d)))
                (flymake-diagnostics))
        #'string<))

(defun scrivel-test-wait (count)
  ;; Timers (eglot's change batching, flymake's restarts) run while waiting.
  (let ((deadline (+ (float-time) 30)))
    (while (and (/= (length (flymake-diagnostics)) count) (< (float-time) deadline))
      (accept-process-output nil 0.05)))
  (let ((settle (+ (float-time) 0.5)))
    (while (< (float-time) settle) (accept-process-output nil 0.05)))
  (scrivel-test-shown))

(let (results)
  (dolist (entry (split-string (getenv "SCRIVEL_FILES") ";" t))
    (let* ((parts (split-string entry "|"))
           (path (nth 0 parts)) (line (string-to-number (nth 1 parts))) (text (nth 2 parts))
           (before (string-to-number (nth 3 parts))) (after (string-to-number (nth 4 parts))))
      (with-current-buffer (find-file-noselect path)
        ;; eglot-ensure waits for a command loop that batch mode lacks.
        (apply #'eglot (eglot--guess-contact))
        (flymake-start)
        (let ((first (scrivel-test-wait before)))
          (goto-char (point-min))
          (forward-line (1- line))
          (delete-region (line-beginning-position) (line-end-position))
          (insert text)
          (push (vector path (symbol-name major-mode) (vconcat first)
                        (vconcat (scrivel-test-wait after)))
                results)))))
  (with-temp-file (getenv "SCRIVEL_RESULT")
    (insert (json-encode (vconcat (nreverse results)))))
  (kill-emacs 0))
