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

;; The tokens of both formats as the tool's scanners read them: at each
;; place the longest match of the rules, and of two as long the first rule.
;; Strings and comments come from the syntax tables.

(defconst scrivel-zox-rules
  '(("[0-9]+" . 3)
    ("0x[0-9A-Fa-f]+" . 3)
    ("[-+]\\(?:[0-9]+\\|0x[0-9A-Fa-f]+\\)" . 3)
    ("[-+]?\\(?:[0-9]+\\|[0-9]*\\.[0-9]+\\)\\(?:[eE][-+]?[0-9]+\\)?[fF]?\\|[$&][0-9A-Fa-f]\\{8\\}" . 3)
    ("[A-Za-z][A-Za-z0-9_]*" . 2)
    ("[A-Za-z][A-Za-z0-9_]*::[A-Za-z][A-Za-z0-9_]*" . 2)
    ("\\.?[A-Za-z0-9_]+\\(?:\\.[A-Za-z0-9_]+\\)*" . 2)
    ("[][(),:;{}]" . 4))
  "The unit text scanner's rules outside strings and comments, in its order,
with the group of each: 1 keyword, 2 name, 3 number, 4 punctuation, 5 invalid.")

(defconst scrivel-mat-keywords
  '("material" "add_ambient" "ambient" "aux" "color" "controller" "diffuse" "emission"
    "env_factor" "fresnel" "matter" "normalize" "reflection" "reflection2" "shadow_bias"
    "shininess" "specular" "substance" "texture" "texture_name" "tint" "tint_opacity" "queue_bias")
  "The keywords of the material format; it has no other names.")

(defconst scrivel-mat-rules
  `(,@(mapcar (lambda (keyword) (cons (regexp-quote keyword) 1)) scrivel-mat-keywords)
    ("[a-z][a-z0-9]*" . 5)
    ("[-+]?[0-9]+" . 3)
    ("[-+]?\\(?:[0-9]+\\.[0-9]*\\|\\.[0-9]+\\)\\(?:[eE][-+]?[0-9]+\\)?\\|[-+]?[0-9]+[eE][-+]?[0-9]+" . 3)
    ("[][{},:]" . 4))
  "The material scanner's rules outside strings and comments, as
`scrivel-zox-rules' are.")

(defun scrivel--longest (rules)
  "The end and group of the longest of RULES matching at point, or nil."
  (let (best-end best-group)
    (dolist (rule rules)
      (when (and (posix-looking-at (car rule))
                 (or (null best-end) (> (match-end 0) best-end)))
        (setq best-end (match-end 0) best-group (cdr rule))))
    (and best-end (> best-end (point)) (cons best-end best-group))))

(defun scrivel--set-match (start end group)
  "Make START to END match GROUP (and group 0) and move past it."
  (let ((data (make-list (* 2 (1+ group)) nil)))
    (setcar data start)
    (setcar (cdr data) end)
    (setcar (nthcdr (* 2 group) data) start)
    (setcar (nthcdr (1+ (* 2 group)) data) end)
    (set-match-data data)
    (goto-char end)
    t))

(defun scrivel--skip-string-or-comment (limit)
  "Move past a string or comment that starts at or encloses point; nil if none."
  (let ((state (syntax-ppss)))
    (cond ((nth 8 state)
           (parse-partial-sexp (point) limit nil nil state 'syntax-table) t)
          ((looking-at "//\\|#\\|/\\*")
           (unless (forward-comment 1) (goto-char limit)) t))))

(defun scrivel--string-end (limit)
  "The end of the string that starts at point, or LIMIT when it does not end."
  (save-excursion
    (or (ignore-errors (forward-sexp 1) (point)) limit)))

(defun scrivel--next-token (rules mat limit)
  "Find the next token by RULES before LIMIT; MAT is non-nil in material text.
Sets the match data as a font-lock matcher does."
  (let (found)
    (while (and (not found) (progn (skip-chars-forward " \t\r\n" limit) (< (point) limit)))
      (cond
       ((and (not mat) (bobp) (looking-at "\\(?:\ufeff\\)?ZoxNunit"))
        (setq found (scrivel--set-match (point) (match-end 0) 1)))
       ((and (not mat) (bolp) (eq (char-after) ?@))
        ;; A directive: an include of a lower-case path, or else the whole
        ;; line an error.
        (setq found (if (looking-at "@include \"[a-z0-9_./]*\"[ \t\r]*$")
                        (scrivel--set-match (point) (+ (point) 8) 1)
                      (scrivel--set-match (point) (line-end-position) 5))))
       ((and mat (eq (char-after) ?\") (not (nth 8 (syntax-ppss))))
        ;; A string of path characters, or else an error to its end.
        (let ((end (scrivel--string-end limit)))
          (if (and (posix-looking-at "\"[-./0-9A-Za-z_]+\"") (= (match-end 0) end))
              (goto-char end)
            (setq found (scrivel--set-match (point) end 5)))))
       ((scrivel--skip-string-or-comment limit))
       (t
        (let ((longest (scrivel--longest rules)))
          (setq found (if longest
                          (scrivel--set-match (point) (car longest) (cdr longest))
                        (scrivel--set-match (point) (1+ (point)) 5)))))))
    found))

(defun scrivel--zox-token (limit)
  "Font-lock matcher of the next unit text token before LIMIT."
  (scrivel--next-token scrivel-zox-rules nil limit))

(defun scrivel--mat-token (limit)
  "Font-lock matcher of the next material token before LIMIT."
  (scrivel--next-token scrivel-mat-rules t limit))

(defconst scrivel-token-faces
  '((1 font-lock-keyword-face nil t)
    (2 font-lock-variable-name-face nil t)
    (3 font-lock-constant-face nil t)
    (4 'scrivel-punctuation-face nil t)
    (5 font-lock-warning-face t t))
  "The face of each group the token matchers set.")

(defconst scrivel-zox-font-lock
  `((scrivel--zox-token ,@scrivel-token-faces)
    ;; The good escapes come second and win over the bad ones' matches.
    ("\\\\[tx]" 0 (and (nth 3 (syntax-ppss)) 'font-lock-warning-face) t)
    ("\\\\\\(?:\\\\\\|\"\\|x[0-9A-Fa-f]\\{2\\}\\)" 0 (and (nth 3 (syntax-ppss)) 'scrivel-escape-face) t))
  "Highlighting of unit text beyond strings and comments.")

(defconst scrivel-mat-font-lock
  `((scrivel--mat-token ,@scrivel-token-faces))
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

(defvar eglot-server-programs)
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `((zox-mode mat-mode) . ,(lambda (&rest _) (list scrivel-lsp-program)))))

(provide 'scrivel-mode)
;;; scrivel-mode.el ends here
