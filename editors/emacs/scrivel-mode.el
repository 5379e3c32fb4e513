;;; scrivel-mode.el --- scrivel's unit (.zox) and material (.mat) files  -*- lexical-binding: t -*-

;; Highlighting of both formats, and with eglot the build's own checks as
;; you type through scrivel-lsp. In the init file:
;;   (add-to-list 'load-path "/usr/share/scrivel/editors/emacs")
;;   (require 'scrivel-mode)
;;   (add-hook 'zox-mode-hook #'eglot-ensure)
;;   (add-hook 'mat-mode-hook #'eglot-ensure)

(defgroup scrivel nil "scrivel's unit and material files." :group 'languages)

(defcustom scrivel-lsp-program "scrivel-lsp"
  "The scrivel-lsp program that eglot starts for .zox and .mat files."
  :type 'string)

(defface scrivel-escape-face '((t :inherit font-lock-regexp-grouping-backslash))
  "Escapes in strings.")

(defface scrivel-punctuation-face '((t :inherit font-lock-builtin-face))
  "Braces, brackets, parentheses, colons, commas and semicolons.")

(defconst scrivel-zox-font-lock
  `(("^[ \t]*\\(ZoxNunit\\)\\_>" 1 font-lock-keyword-face)
    ("^\\(@include\\)\\_>" 1 font-lock-keyword-face)
    ;; The good escapes come second and win over the bad ones' matches.
    ("\\\\[tx]" 0 (and (nth 3 (syntax-ppss)) 'font-lock-warning-face) t)
    ("\\\\\\(?:\\\\\\|\"\\|x[0-9A-Fa-f]\\{2\\}\\)" 0 (and (nth 3 (syntax-ppss)) 'scrivel-escape-face) t)
    ("[$&][0-9A-Fa-f]\\{8\\}\\_>" . font-lock-constant-face)
    ("[-+]?\\_<0x[0-9A-Fa-f]+\\_>" . font-lock-constant-face)
    ("[-+]?\\_<\\(?:[0-9]*\\.[0-9]+\\|[0-9]+\\)\\(?:[eE][-+]?[0-9]+\\)?[fF]?\\_>" . font-lock-constant-face)
    ("\\_<[A-Za-z][A-Za-z0-9_]*\\(?:::[A-Za-z][A-Za-z0-9_]*\\|\\(?:\\.[A-Za-z0-9_]+\\)*\\)"
     . font-lock-variable-name-face)
    ("[][{}(),:;]" . 'scrivel-punctuation-face))
  "Highlighting of unit text beyond strings and comments.")

(defconst scrivel-mat-keywords
  '("material" "add_ambient" "ambient" "aux" "color" "controller" "diffuse" "emission"
    "env_factor" "fresnel" "matter" "normalize" "reflection" "reflection2" "shadow_bias"
    "shininess" "specular" "substance" "texture" "texture_name" "tint" "tint_opacity" "queue_bias")
  "The keywords of the material format; it has no other names.")

(defconst scrivel-mat-font-lock
  `((,(concat "\\_<" (regexp-opt scrivel-mat-keywords) "\\_>") . font-lock-keyword-face)
    ("\\\\+\"?" 0 (and (nth 3 (syntax-ppss)) 'scrivel-escape-face) t)
    ("[-+]?\\(?:\\_<[0-9]+\\.[0-9]*\\|\\.[0-9]+\\|\\_<[0-9]+\\)\\(?:[eE][-+]?[0-9]+\\)?"
     . font-lock-constant-face)
    ("\\_<[a-z][a-z0-9_]*\\_>" . font-lock-warning-face)
    ("[][{},:]" . 'scrivel-punctuation-face))
  "Highlighting of material text beyond strings and comments.")

(defvar zox-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; "//" and "#" to the end of the line, and "/* */".
    (modify-syntax-entry ?/ ". 124b" table)
    (modify-syntax-entry ?* ". 23" table)
    (modify-syntax-entry ?# "< b" table)
    (modify-syntax-entry ?\n "> b" table)
    (modify-syntax-entry ?\" "\"" table)
    (modify-syntax-entry ?\\ "\\" table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?- "." table)
    (modify-syntax-entry ?+ "." table)
    (modify-syntax-entry ?$ "_" table)
    (modify-syntax-entry ?& "_" table)
    table)
  "Syntax of unit text: its comments and strings.")

(defvar mat-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?/ ". 12b" table)
    (modify-syntax-entry ?# "< b" table)
    (modify-syntax-entry ?\n "> b" table)
    (modify-syntax-entry ?\" "\"" table)
    (modify-syntax-entry ?\\ "\\" table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?- "." table)
    (modify-syntax-entry ?+ "." table)
    table)
  "Syntax of material text: its comments and strings.")

;;;###autoload
(define-derived-mode zox-mode prog-mode "zox"
  "Major mode for scrivel's unit text files."
  (setq-local comment-start "// ")
  (setq-local comment-end "")
  (setq-local font-lock-defaults '(scrivel-zox-font-lock)))

;;;###autoload
(define-derived-mode mat-mode prog-mode "mat"
  "Major mode for scrivel's material files."
  (setq-local comment-start "// ")
  (setq-local comment-end "")
  (setq-local font-lock-defaults '(scrivel-mat-font-lock)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.zox\\'" . zox-mode))
;;;###autoload
(add-to-list 'auto-mode-alist '("\\.mat\\'" . mat-mode))

(defun scrivel-content-root (directory)
  "The content root that DIRECTORY is in, or nil.
It is the nearest folder holding a file named .scrivel-root, or else the
nearest one beside a bin/ folder with the tool in it (B/bin/NAME/scrivel
reads its content root ROOT from B/ROOT)."
  (or (locate-dominating-file directory ".scrivel-root")
      (locate-dominating-file
       directory
       (lambda (folder)
         (file-expand-wildcards (expand-file-name "../bin/*/scrivel*" folder))))))

(defun scrivel-project-find (directory)
  "A project for project.el, and so for eglot: the content root of DIRECTORY.
One project, and so one server, serves all of a root's folders."
  (when (derived-mode-p 'zox-mode 'mat-mode)
    (let ((root (scrivel-content-root directory)))
      (and root (cons 'transient (expand-file-name root))))))

(add-hook 'project-find-functions #'scrivel-project-find)

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `((zox-mode mat-mode) . ,(lambda (&rest _) (list scrivel-lsp-program)))))

(provide 'scrivel-mode)
;;; scrivel-mode.el ends here
