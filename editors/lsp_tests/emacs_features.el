;;; emacs_features.el --- eglot's outline and completion from scrivel-lsp, in batch  -*- lexical-binding: t -*-

;; Opens SCRIVEL_UNIT and SCRIVEL_MATERIAL under eglot and writes to
;; SCRIVEL_RESULT, as JSON, the unit file's imenu index (names only) and the
;; completions at the start of the material's second line.

(require 'eglot)
(require 'imenu)
(require 'json)
(add-to-list 'load-path (getenv "SCRIVEL_EMACS"))
(require 'scrivel-mode)
(setq scrivel-lsp-program (getenv "SCRIVEL_LSP"))

(defun scrivel-test-names (index)
  (mapcar (lambda (entry)
            (if (imenu--subalist-p entry)
                (vector (car entry) (vconcat (scrivel-test-names (cdr entry))))
              (car entry)))
          index))

(let (unit-index completions)
  (with-current-buffer (find-file-noselect (getenv "SCRIVEL_UNIT"))
    (apply #'eglot (eglot--guess-contact))
    (setq unit-index (scrivel-test-names (funcall imenu-create-index-function))))
  (with-current-buffer (find-file-noselect (getenv "SCRIVEL_MATERIAL"))
    (unless (eglot-current-server) (apply #'eglot (eglot--guess-contact)))
    (goto-char (point-min))
    (forward-line 1)
    (let ((found (eglot-completion-at-point)))
      (setq completions (all-completions "" (nth 2 found)))))
  (with-temp-file (getenv "SCRIVEL_RESULT")
    (insert (json-encode (vector (vconcat unit-index) (vconcat completions)))))
  (kill-emacs 0))
