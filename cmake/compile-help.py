#!/usr/bin/env python3
"""Compiles the help pages into the compiled help files brolo.exe opens with
F1: one file per language that has pages, named as the program looks for it.

compile-help.py CHMCMD HELP_FOLDER OUTPUT_FOLDER CODE:FILE...
"""
import os
import shutil
import subprocess
import sys

PROJECT = """[OPTIONS]
Compiled file={chm}
Default topic=index.html
Title=Brolo
Language={lcid}

[FILES]
index.html
help.css
"""

# Windows' language identifiers of the pages' languages.
LCIDS = {'en': '0x409', 'de': '0x407', 'es': '0xc0a', 'ca': '0x403', 'fr': '0x40c', 'it': '0x410'}


def main():
    chmcmd, help_folder, output = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(output, exist_ok=True)
    for pair in sys.argv[4:]:
        code, chm = pair.split(':')
        stage = os.path.join(output, 'stage-' + code)
        shutil.rmtree(stage, ignore_errors=True)
        os.makedirs(stage)
        # Inside the compiled file the style sheet lies beside the page.
        page = open(os.path.join(help_folder, code, 'index.html'), encoding='utf-8').read()
        open(os.path.join(stage, 'index.html'), 'w', encoding='utf-8').write(page.replace('../help.css', 'help.css'))
        shutil.copy(os.path.join(help_folder, 'help.css'), stage)
        open(os.path.join(stage, 'help.hhp'), 'w').write(PROJECT.format(chm=chm, lcid=LCIDS.get(code, '0x409')))
        subprocess.run([chmcmd, '--no-html-scan', 'help.hhp'], cwd=stage, check=True, stdout=subprocess.DEVNULL)
        shutil.move(os.path.join(stage, chm), os.path.join(output, chm))
        shutil.rmtree(stage)


if __name__ == '__main__':
    main()
