"""brolo-cli's catalogues: the template is what the sources mark, and every
catalogue translates what it must with the placeholders the English has.

    python3 test_catalogues.py SOURCE_DIR LOCALE_DIR

LOCALE_DIR holds the compiled catalogues the build made (CODE/LC_MESSAGES/brolo-cli.mo).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = LOCALE = None
LANGUAGES = ["de", "es", "ca", "eu", "fr", "gl", "it", "pt"]
# The help may stay English in these; every result and error line may not.
HELP_MAY_FALL_BACK = {"eu", "gl", "pt"}
PLURAL_RULES = {"fr": "(n > 1)"}


def unquote(text):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def read_po(path):
    """The entries of a .po file: dicts with msgid, plural, forms (list),
    comments, flags; the header is left out."""
    entries, entry, key = [], None, None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines() + [""]
    for line in lines:
        if not line.strip():
            if entry is not None and entry.get("msgid"):
                entries.append(entry)
            entry, key = None, None
            continue
        if entry is None:
            entry = {"msgid": None, "plural": None, "forms": {}, "comments": [], "flags": []}
        if line.startswith("#."):
            entry["comments"].append(line[2:].strip())
        elif line.startswith("#,"):
            entry["flags"] += [flag.strip() for flag in line[2:].split(",")]
        elif line.startswith("#"):
            continue
        else:
            match = re.match(r'(msgid|msgid_plural|msgstr(?:\[(\d)\])?)\s+"(.*)"$', line)
            if match:
                key = (match.group(1), match.group(2))
                value = unquote(match.group(3))
            else:
                value = unquote(re.match(r'"(.*)"$', line).group(1))
            name, index = key
            if name == "msgid":
                entry["msgid"] = (entry["msgid"] or "") + value
            elif name == "msgid_plural":
                entry["plural"] = (entry["plural"] or "") + value
            else:
                slot = int(index) if index is not None else 0
                entry["forms"][slot] = entry["forms"].get(slot, "") + value
    return entries


def placeholders(text):
    return sorted(set(re.findall(r"\{[A-Za-z]\}", text)))


class Catalogues(unittest.TestCase):
    def setUp(self):
        self.template = read_po(os.path.join(SOURCE, "po", "brolo-cli.pot"))

    def test_the_template_is_what_the_sources_mark(self):
        xgettext = shutil.which("xgettext")
        if xgettext is None:
            self.skipTest("no xgettext")
        with tempfile.TemporaryDirectory() as scratch:
            extracted = os.path.join(scratch, "now.pot")
            subprocess.run(["sh", os.path.join(SOURCE, "po", "extract.sh"), xgettext, extracted],
                           cwd=os.path.join(SOURCE, "src", "cli"), check=True)
            now = {(e["msgid"], e["plural"]) for e in read_po(extracted)}
        kept = {(e["msgid"], e["plural"]) for e in self.template}
        self.assertEqual(sorted(now - kept), [], "marked in the sources but not in po/brolo-cli.pot: rebuild the "
                                                 "template (target brolo_cli_template)")
        self.assertEqual(sorted(kept - now), [], "in po/brolo-cli.pot but no longer in the sources")
        self.assertGreater(len(kept), 200)

    def test_every_catalogue_translates_what_it_must_with_the_same_placeholders(self):
        wanted = {(e["msgid"], e["plural"]): e for e in self.template}
        for code in LANGUAGES:
            path = os.path.join(SOURCE, "po", code + ".po")
            with self.subTest(language=code):
                with open(path, encoding="utf-8") as f:
                    header = f.read().split("\n\n")[0]
                self.assertIn('"Language: %s\\n"' % code, header)
                self.assertIn("plural=%s;" % PLURAL_RULES.get(code, "(n != 1)"), header)
                entries = {(e["msgid"], e["plural"]): e for e in read_po(path)}
                self.assertEqual(sorted(set(wanted) - set(entries)), [], "missing from the catalogue")
                for key, entry in entries.items():
                    if key not in wanted:
                        continue  # an old entry the template dropped is never used
                    english, plural = key
                    is_help = "help" in wanted[key]["comments"]
                    forms = [entry["forms"].get(i, "") for i in (range(2) if plural is not None else range(1))]
                    translated = all(forms) and "fuzzy" not in entry["flags"]
                    if not translated:
                        self.assertTrue(is_help and code in HELP_MAY_FALL_BACK,
                                        "%s leaves untranslated: %r" % (code, english))
                        continue
                    for i, form in enumerate(forms):
                        against = [placeholders(english)] + ([placeholders(plural)] if plural is not None else [])
                        self.assertIn(placeholders(form), against, "%s: %r -> %r" % (code, english, form))
                        # A text that starts or ends with a blank is joined to another: the blank must stay.
                        source = english if i == 0 else plural
                        if source.startswith(" "):
                            self.assertTrue(form.startswith(" "), "%s: %r" % (code, form))
                        if source.endswith(" "):
                            self.assertTrue(form.endswith(" "), "%s: %r" % (code, form))

    def test_the_build_compiled_every_catalogue(self):
        for code in LANGUAGES:
            with self.subTest(language=code):
                compiled = os.path.join(LOCALE, code, "LC_MESSAGES", "brolo-cli.mo")
                with open(compiled, "rb") as f:
                    self.assertIn(f.read(4), (b"\xde\x12\x04\x95", b"\x95\x04\x12\xde"))


if __name__ == "__main__":
    SOURCE, LOCALE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=1)
